# The formatter's standard case dictionary "Standard.dic": Debian's English word list (without
# the "'s" forms and words with other than ASCII letters) plus database vocabulary, one word a
# line. Written into the build tree's data folder (bin/../share/morvane, where the program looks
# for it beside itself) and installed beside the program's other data.
set(MORVANE_WORD_LIST "/usr/share/dict/american-english" CACHE FILEPATH "English word list (Debian package wamerican)")
set(_dic_dir "${CMAKE_BINARY_DIR}/share/morvane")
set(_dic "${_dic_dir}/Standard.dic")
set(_db_words "${PROJECT_SOURCE_DIR}/src/core/sql/DatabaseWords.txt")
if(NOT EXISTS "${MORVANE_WORD_LIST}")
  message(FATAL_ERROR "The English word list ${MORVANE_WORD_LIST} is missing: run scripts/install-deps (package wamerican)")
endif()
add_custom_command(
  OUTPUT "${_dic}"
  COMMAND "${CMAKE_COMMAND}" -DWORDS=${MORVANE_WORD_LIST} -DEXTRA=${_db_words} -DOUT=${_dic}
          -P "${PROJECT_SOURCE_DIR}/cmake/MakeStandardDictionary.cmake"
  DEPENDS "${MORVANE_WORD_LIST}" "${_db_words}" "${PROJECT_SOURCE_DIR}/cmake/MakeStandardDictionary.cmake"
  COMMENT "Generating Standard.dic"
  VERBATIM)
add_custom_target(morvane_standard_dictionary ALL DEPENDS "${_dic}")
add_dependencies(morvane_core morvane_standard_dictionary)
include(GNUInstallDirs)
install(FILES "${_dic}" DESTINATION "${CMAKE_INSTALL_DATADIR}/morvane")
