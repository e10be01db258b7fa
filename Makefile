# Everyday verbs. The test build runs under AddressSanitizer and
# UndefinedBehaviorSanitizer; the demo and the benchmarks use a Release build.
JOBS      ?= $(shell nproc)
BUILD     ?= build
RELEASE   ?= build-release
FUZZBUILD ?= build-fuzz
CTEST_ARGS ?=

.PHONY: all build release fuzz test unit-test fuzz-test bench demo deps clean

all: build

deps:
	scripts/install-deps

$(BUILD)/build.ninja:
	cmake -S . -B $(BUILD) -G Ninja -DCMAKE_BUILD_TYPE=Debug -DKELVOX_SANITIZE=ON

build: $(BUILD)/build.ninja
	cmake --build $(BUILD) -j $(JOBS)

$(RELEASE)/build.ninja:
	cmake -S . -B $(RELEASE) -G Ninja -DCMAKE_BUILD_TYPE=Release -DKELVOX_TESTS=OFF

release: $(RELEASE)/build.ninja
	cmake --build $(RELEASE) -j $(JOBS)

$(FUZZBUILD)/build.ninja:
	CC=clang CXX=clang++ cmake -S . -B $(FUZZBUILD) -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo -DKELVOX_FUZZ=ON

fuzz: $(FUZZBUILD)/build.ninja
	cmake --build $(FUZZBUILD) -j $(JOBS) --target fuzzers

# Twice the cores: a unit test takes two of CTest's slots, a system test (which
# mostly waits on its node) one (see tests/CMakeLists.txt).
unit-test: build
	cd $(BUILD) && ctest -j $$(( 2 * $(JOBS) )) --output-on-failure $(CTEST_ARGS)

fuzz-test: fuzz
	cd $(FUZZBUILD) && ctest -j $(JOBS) --output-on-failure

# Installs what is missing, builds, and runs every test: unit, system, fuzz;
# then makes sure the Release build (demo, benchmarks) still compiles.
test: deps
	$(MAKE) unit-test
	$(MAKE) fuzz-test
	$(MAKE) release

bench: release
	scripts/run-benchmarks $(RELEASE)

# A demonstration BBS in demo/, served on 127.0.0.1 port $(PORT) until Ctrl-C.
# A fresh machine has no compiler yet: the packages come first, as for test.
PORT ?= 2323
demo: deps
	$(MAKE) release
	PORT=$(PORT) scripts/demo $(RELEASE)

clean:
	rm -rf $(BUILD) $(RELEASE) $(FUZZBUILD)
