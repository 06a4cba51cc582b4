# Morvane: the two set-up commands are `make run` and `make test`.
SHELL := /bin/bash
BUILD ?= build
JOBS ?= $(shell nproc)
CMAKE_FLAGS ?=
PG := tests/support/pg/pg-cluster

.PHONY: all deps configure build run test test-asan test-tsan fuzz bench clean

all: build

deps:
	@scripts/install-deps

# Configures a build folder once; later builds reuse it (Ninja, ccache).
define configure
	@if [[ ! -f $(1)/build.ninja ]]; then \
	  cmake -S . -B $(1) -G Ninja $(2) $(CMAKE_FLAGS); \
	fi
endef

configure: deps
	$(call configure,$(BUILD),-DCMAKE_BUILD_TYPE=RelWithDebInfo)

build: configure
	cmake --build $(BUILD) -j $(JOBS)

# The demo databases SAMPLE and SAMPLE2 are made first when they are missing; the workbench
# starts without them when they cannot be made.
run: build
	@$(BUILD)/bin/morvane-cli demo || echo "make run: the demo databases could not be made; starting without them"
	@scripts/run-workbench $(BUILD)/bin/morvane

test: build
	$(PG) run $(BUILD)/pg -- ctest --test-dir $(BUILD) --output-on-failure -j $(JOBS) --no-tests=error

# Qt-free core tests under AddressSanitizer + UndefinedBehaviorSanitizer.
test-asan: deps
	$(call configure,build-asan,-DCMAKE_BUILD_TYPE=Debug -DMORVANE_SANITIZE=address$(,)undefined -DMORVANE_GUI=OFF -DMORVANE_BENCH=OFF)
	cmake --build build-asan -j $(JOBS)
	ASAN_OPTIONS=detect_leaks=1:abort_on_error=1 LSAN_OPTIONS=suppressions=$(CURDIR)/tests/support/lsan.supp \
	UBSAN_OPTIONS=print_stacktrace=1:halt_on_error=1 \
	  $(PG) run build-asan/pg -- ctest --test-dir build-asan --output-on-failure -j $(JOBS) --no-tests=error

# Qt-free core tests under ThreadSanitizer.
test-tsan: deps
	$(call configure,build-tsan,-DCMAKE_BUILD_TYPE=Debug -DMORVANE_SANITIZE=thread -DMORVANE_GUI=OFF -DMORVANE_BENCH=OFF)
	cmake --build build-tsan -j $(JOBS)
	TSAN_OPTIONS=halt_on_error=1:second_deadlock_stack=1 \
	  $(PG) run build-tsan/pg -- ctest --test-dir build-tsan --output-on-failure -j $(JOBS) --no-tests=error

# libFuzzer targets (clang); FUZZ_SECONDS per target.
FUZZ_SECONDS ?= 30
fuzz: deps
	$(call configure,build-fuzz,-DCMAKE_BUILD_TYPE=Debug -DCMAKE_C_COMPILER=clang -DCMAKE_CXX_COMPILER=clang++ -DMORVANE_FUZZ=ON -DMORVANE_GUI=OFF -DMORVANE_BENCH=OFF)
	cmake --build build-fuzz -j $(JOBS)
	@for f in build-fuzz/bin/fuzz_*; do \
	  echo "== $$f"; mkdir -p build-fuzz/corpus/$$(basename $$f); \
	  $$f -max_total_time=$(FUZZ_SECONDS) build-fuzz/corpus/$$(basename $$f) || exit 1; \
	done

bench: build
	@for b in $(BUILD)/bin/*_bench; do echo "== $$b"; $$b; done

clean:
	rm -rf $(BUILD) build-asan build-tsan build-fuzz

, := ,
