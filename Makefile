# Two entry points do everything on a fresh Debian 12 machine:
#   make run    install what is missing, build, start Zorvane
#   make test   install what is missing, build, run every test suite
# Also: make build, make bench, make fuzz, make clean.

BUILD_DIR ?= build
BUILD_TYPE ?= RelWithDebInfo
JOBS ?= $(shell nproc)
CTEST_ARGS ?=

.PHONY: all deps configure build run test bench fuzz clean

all: build

deps:
	@./scripts/install-deps.sh

configure: deps
	@if [ ! -f $(BUILD_DIR)/build.ninja ]; then \
		cmake -S . -B $(BUILD_DIR) -G Ninja -DCMAKE_BUILD_TYPE=$(BUILD_TYPE); \
	fi

build: configure
	cmake --build $(BUILD_DIR) -j $(JOBS)

run: build
	./scripts/run-app.sh $(BUILD_DIR)

test: build
	ctest --test-dir $(BUILD_DIR) --output-on-failure -j $(JOBS) $(CTEST_ARGS)

bench: build
	./scripts/run-benchmarks.sh $(BUILD_DIR)

fuzz: deps
	@if [ ! -f build-fuzz/build.ninja ]; then \
		cmake -S . -B build-fuzz -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo \
			-DZORVANE_FUZZ=ON -DZORVANE_BUILD_BENCH=OFF; \
	fi
	cmake --build build-fuzz -j $(JOBS) --target fuzzers
	./scripts/run-fuzzers.sh build-fuzz

clean:
	rm -rf $(BUILD_DIR) build-fuzz
