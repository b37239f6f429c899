# Quorin: every set-up step behind one command each (see README.md).
SHELL := /bin/bash
export CCACHE_BASEDIR := $(CURDIR)
export CCACHE_NOHASHDIR := 1
JOBS ?= $(shell nproc)
BUILD ?= build
CMAKE_FLAGS ?=

.PHONY: deps configure build test run bench asan tsan fuzz fuzz-smoke clean

deps:
	./tools/install-deps.sh

# Our own builds (make build, make test, and so CI) fail on a warning of ours
# (QUORIN_WERROR) and keep their debug information once, beside the objects
# (QUORIN_SPLIT_DEBUG); both are off in any other build. A folder configured
# without them is configured again.
$(BUILD)/build.ninja:
	cmake -S . -B $(BUILD) -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo -DQUORIN_WERROR=ON -DQUORIN_SPLIT_DEBUG=ON $(CMAKE_FLAGS)

configure: $(BUILD)/build.ninja
	@grep -qx 'QUORIN_WERROR:BOOL=ON' $(BUILD)/CMakeCache.txt && grep -qx 'QUORIN_SPLIT_DEBUG:BOOL=ON' $(BUILD)/CMakeCache.txt \
		|| cmake -S . -B $(BUILD) -DQUORIN_WERROR=ON -DQUORIN_SPLIT_DEBUG=ON

build: deps configure
	cmake --build $(BUILD) -j $(JOBS)

# Beside the developers' build and its tests, the program alone as a packager
# builds it, the fuzz smoke runs and the format check.
test: build
	JOBS=$(JOBS) ./tools/test-everything.sh $(BUILD)

# The program and what it needs beside it (its pictures, tones and MP3
# component), not the ~300 test programs, tools and benchmarks of make build:
# those are make test's to build.
run: deps configure
	cmake --build $(BUILD) -j $(JOBS) --target quorin
	$(BUILD)/src/app/quorin

bench: build
	./tools/run-benchmarks.sh $(BUILD)

asan: deps
	cmake -S . -B build-asan -G Ninja -DCMAKE_BUILD_TYPE=Debug -DQUORIN_SANITIZE=ON -DQUORIN_BENCH=OFF -DQUORIN_WERROR=ON
	cmake --build build-asan -j $(JOBS)
	ASAN_OPTIONS=detect_leaks=1 LSAN_OPTIONS=suppressions=$(CURDIR)/tools/lsan.supp UBSAN_OPTIONS=print_stacktrace=1 ./tools/run-tests.sh build-asan

# The cross-thread tests (label tsan) under ThreadSanitizer. Qt itself is not
# instrumented: what it does behind our back is suppressed in tools/tsan.supp.
tsan: deps
	cmake -S . -B build-tsan -G Ninja -DCMAKE_BUILD_TYPE=Debug -DQUORIN_TSAN=ON -DQUORIN_BENCH=OFF -DQUORIN_WERROR=ON
	cmake --build build-tsan -j $(JOBS) --target quorin_tsan_tests
	QT_QPA_PLATFORM=offscreen TSAN_OPTIONS="halt_on_error=1 exitcode=66 suppressions=$(CURDIR)/tools/tsan.supp" \
		ctest --test-dir build-tsan -L tsan --output-on-failure -j $(JOBS)

fuzz: deps
	./tools/fuzz.sh long

fuzz-smoke: deps
	./tools/fuzz.sh smoke

clean:
	rm -rf build build-asan build-tsan build-fuzz build-packaged build-clang build-reproducible
