# A thin front over CMake. `make run` and `make test` work on a fresh Debian machine.
JOBS    ?= $(shell nproc)
BUILD   ?= build
ASAN    ?= build-asan
FUZZ    ?= build-fuzz
DEMO    ?= demo
CMAKE_FLAGS ?=

.PHONY: all deps deps-tests build test test-main test-asan check-format check-tidy format fuzz-build fuzz-smoke fuzz-long run bench load load-faults clean

all: build

deps:
	@scripts/deps.sh

# What only the tests need on top (playwright-core from npm for the browser tests).
deps-tests:
	@scripts/deps.sh --tests

$(BUILD)/build.ninja: | deps
	cmake -S . -B $(BUILD) -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo $(CMAKE_FLAGS)

build: deps $(BUILD)/build.ninja
	cmake --build $(BUILD) -j $(JOBS)

# The style first (clang-format, a few seconds), then every test twice: the normal
# build, clang-tidy over its translation units, the whole suite under AddressSanitizer
# and UndefinedBehaviorSanitizer; then each fuzz target briefly on its seed inputs.
test: check-format test-main check-tidy test-asan fuzz-smoke

test-main: build deps-tests
	cd $(BUILD) && ctest --output-on-failure -j $(JOBS)

test-asan: deps-tests
	cmake -S . -B $(ASAN) -G Ninja -DCMAKE_BUILD_TYPE=Debug -DVIRIVU_SANITIZE=ON -DVIRIVU_BENCH=OFF $(CMAKE_FLAGS)
	cmake --build $(ASAN) -j $(JOBS)
	cd $(ASAN) && ctest --output-on-failure -j $(JOBS)

# The house style: check-format and check-tidy fail on a file that breaks it; format
# rewrites every file in the style (.clang-format, .clang-tidy, CONTRIBUTING.md).
check-format: deps
	scripts/format.sh --check

format: deps
	scripts/format.sh

TIDY_JOBS ?= $(JOBS)
check-tidy: build
	scripts/tidy.py $(BUILD) -j $(TIDY_JOBS)

fuzz-build: deps
	CC=clang CXX=clang++ cmake -S . -B $(FUZZ) -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo -DVIRIVU_FUZZ=ON -DVIRIVU_BENCH=OFF -DVIRIVU_TESTS=OFF $(CMAKE_FLAGS)
	cmake --build $(FUZZ) -j $(JOBS) --target fuzzers

fuzz-smoke: fuzz-build
	scripts/fuzz-smoke.sh $(FUZZ)

# Each fuzz target for a fixed budget: make fuzz-long FUZZ_SECONDS=600
FUZZ_SECONDS ?= 300
fuzz-long: fuzz-build
	FUZZ_SECONDS=$(FUZZ_SECONDS) scripts/fuzz-smoke.sh $(FUZZ)

bench: build
	@ls $(BUILD)/bench-* 2>/dev/null | while read b; do echo "== $$b"; "$$b"; done

# Eight stations taking, editing and closing calls on one installation, then the
# checks (history, references, counters, virivu-db check): make load LOAD_STATIONS=8
# LOAD_CALLS=1000; load-faults kills stations at random moments (LOAD_KILLS of them)
# and starts them again, with the same checks on the tables as the kills left them.
LOAD_STATIONS ?= 8
LOAD_CALLS ?= 1000
LOAD_KILLS ?= 40
load: build
	$(BUILD)/bench-station-load $(LOAD_STATIONS) $(LOAD_CALLS)

load-faults: build
	$(BUILD)/bench-station-load $(LOAD_STATIONS) $(LOAD_CALLS) $(LOAD_KILLS)

# The desk on a demo installation, made once in ./demo: only the two programs it
# needs are built (the tests and benchmarks are built by `make test` and `make bench`).
RUN_PROGRAMS = virivu virivu-setup
run: deps $(BUILD)/build.ninja
	cmake --build $(BUILD) -j $(JOBS) --target $(RUN_PROGRAMS)
	@scripts/run.sh $(BUILD) $(DEMO)

clean:
	rm -rf $(BUILD) $(ASAN) $(FUZZ)
