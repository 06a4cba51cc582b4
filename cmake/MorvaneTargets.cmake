# Shared settings for Morvane's own targets.

# Warnings are errors on our own code only (not on generated or third-party code).
function(morvane_warnings target)
  target_compile_options(${target} PRIVATE -Wall -Wextra -Werror -Wno-missing-field-initializers)
endfunction()

# Collects the sources of one room folder (and its sub-folders).
function(morvane_room_sources out dir)
  file(GLOB_RECURSE _srcs CONFIGURE_DEPENDS "${dir}/*.cpp" "${dir}/*.h")
  set(${out} ${_srcs} PARENT_SCOPE)
endfunction()

# Test executables: one per folder and kind. A file named *_pg.cpp needs the private
# PostgreSQL cluster, *_odbc.cpp needs only the local ODBC drivers, *_slow.cpp is long;
# everything else is a plain unit test.
#   morvane_test_folder(<name> <folder> [LABEL <label of plain tests>] [MAIN <main library>] LIBS <libraries...>)
function(morvane_test_folder name dir)
  cmake_parse_arguments(T "" "LABEL;MAIN" "LIBS" ${ARGN})
  if(NOT T_MAIN)
    set(T_MAIN morvane_test_main)
  endif()
  if(NOT T_LABEL)
    set(T_LABEL unit)
  endif()
  file(GLOB _all CONFIGURE_DEPENDS "${dir}/*.cpp")
  set(_kinds unit odbc pg slow)
  foreach(kind IN LISTS _kinds)
    set(_files "")
    foreach(f IN LISTS _all)
      get_filename_component(_stem "${f}" NAME_WE)
      if(kind STREQUAL "unit")
        if(NOT _stem MATCHES "_(pg|odbc|slow)$")
          list(APPEND _files "${f}")
        endif()
      elseif(_stem MATCHES "_${kind}$")
        list(APPEND _files "${f}")
      endif()
    endforeach()
    if(_files)
      set(_target "test_${name}")
      if(NOT kind STREQUAL "unit")
        set(_target "test_${name}_${kind}")
      endif()
      add_executable(${_target} ${_files})
      target_link_libraries(${_target} PRIVATE ${T_MAIN} ${T_LIBS} morvane_test_support GTest::gtest GTest::gmock)
      morvane_warnings(${_target})
      set(_label ${kind})
      if(kind STREQUAL "unit")
        set(_label ${T_LABEL})
      endif()
      set(_timeout 300)
      if(kind STREQUAL "slow")
        set(_timeout 1200)
      endif()
      gtest_discover_tests(${_target}
        DISCOVERY_TIMEOUT 60
        PROPERTIES LABELS "${_label}" TIMEOUT ${_timeout}
        ENVIRONMENT "MORVANE_SOURCE_DIR=${PROJECT_SOURCE_DIR};MORVANE_BINARY_DIR=${PROJECT_BINARY_DIR}")
    endif()
  endforeach()
endfunction()
