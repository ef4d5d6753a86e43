# make run    installs what is missing, builds, starts the launcher in this directory
# make test   installs what is missing, builds, runs every test
# make bench  installs what is missing, builds for speed, measures, writes bench/RESULTS.md

BUILD_DIR  ?= build
BUILD_TYPE ?= RelWithDebInfo
JOBS       ?= $(shell nproc 2>/dev/null || echo 2)

BUILD_PACKAGES := cmake g++ make pkg-config qt6-base-dev libgl-dev fonts-dejavu-core

.PHONY: all deps build run test bench clean

all: build

deps:
	@scripts/install-deps $(BUILD_PACKAGES)

$(BUILD_DIR)/CMakeCache.txt: | deps
	cmake -S . -B $(BUILD_DIR) -DCMAKE_BUILD_TYPE=$(BUILD_TYPE)

build: deps $(BUILD_DIR)/CMakeCache.txt
	cmake --build $(BUILD_DIR) -j $(JOBS)

run: build
	$(BUILD_DIR)/palvane

test: build
	ctest --test-dir $(BUILD_DIR) --output-on-failure -j $(JOBS)

bench: deps
	cmake -S . -B build-bench -DCMAKE_BUILD_TYPE=Release -DBUILD_TESTING=OFF -DPALVANE_BENCH=ON
	cmake --build build-bench -j $(JOBS) --target palvane_bench
	QT_QPA_PLATFORM=offscreen build-bench/bench/palvane_bench bench/RESULTS.md

clean:
	rm -rf $(BUILD_DIR) build-bench
