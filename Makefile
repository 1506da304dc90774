# The suite's entry points.  Everything builds out of tree with CMake and Ninja.
BUILD      ?= build
JOBS       ?= $(shell nproc)
CMAKE_ARGS ?=
FUZZ_SECONDS ?= 60

ifeq ($(SANITIZE),1)
BUILD := build-sanitize
CMAKE_ARGS += -DSANITIZE=ON
endif

.PHONY: all deps configure build test run install package bench fuzz clean format

all: build

deps:
	@scripts/install-deps

configure: deps
	@cmake -S . -B $(BUILD) -G Ninja $(CMAKE_ARGS) >/dev/null

build: configure
	@cmake --build $(BUILD) -j $(JOBS)

# All tests, headless: Qt on its offscreen platform, under a private D-Bus
# session bus, with profiles, drives and runtime files in a scratch home.
test: build
	@scripts/run-tests $(BUILD) $(JOBS)

run: build
	@scripts/install-deps --run
	@scripts/run-suite $(BUILD)

# Installs the suite for this user under ~/.local (PREFIX=/other/prefix to
# choose); `make package` builds the Debian package of the same layout.
PREFIX ?= $(HOME)/.local
install: build
	@cmake --install $(BUILD) --strip --prefix $(PREFIX)

package: build
	@cd $(BUILD) && cpack -G DEB

bench: build
	@scripts/run-benchmarks $(BUILD)

fuzz:
	@scripts/install-deps --fuzz
	@CC=clang CXX=clang++ cmake -S . -B build-fuzz -G Ninja -DTALVORN_FUZZ=ON -DCMAKE_BUILD_TYPE=RelWithDebInfo >/dev/null
	@cmake --build build-fuzz -j $(JOBS) --target fuzzers
	@scripts/run-fuzzers build-fuzz $(FUZZ_SECONDS)

format:
	@git ls-files '*.cpp' '*.h' | xargs clang-format -i

clean:
	rm -rf build build-sanitize build-fuzz
