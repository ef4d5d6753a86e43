# make run    installs what is missing, builds, starts the launcher in this directory
# make test   installs what is missing, builds, runs every test, then runs them all again
#             under AddressSanitizer and UndefinedBehaviorSanitizer
# make fuzz   builds the libFuzzer targets with clang and runs each for FUZZ_SECONDS
# make install PREFIX=...   installs the launcher and its desktop files (DESTDIR is honoured)
# make package              builds the Debian package in $(BUILD_DIR)
# make screenshot           retakes docs/screenshot.png under Xvfb
# make bench  installs what is missing, builds for speed, measures, writes build-bench/RESULTS.md
#
# WERROR=ON makes every compiler warning an error in build/ and build-asan/ (.ci/run sets it).

BUILD_DIR    ?= build
ASAN_DIR     ?= build-asan
FUZZ_DIR     ?= build-fuzz
BUILD_TYPE   ?= RelWithDebInfo
JOBS         ?= $(shell nproc 2>/dev/null || echo 2)
FUZZ_SECONDS ?= 60
WERROR       ?= OFF

PREFIX       ?= /usr/local

BUILD_PACKAGES      := cmake g++ make pkg-config qt6-base-dev libgl-dev fonts-dejavu-core librsvg2-bin
TEST_PACKAGES       := desktop-file-utils appstream lintian dpkg-dev file
PACKAGE_PACKAGES    := dpkg-dev file
SCREENSHOT_PACKAGES := xvfb x11-apps imagemagick xdotool openbox
FUZZ_PACKAGES       := clang-14 libclang-rt-14-dev
FUZZ_TARGETS        := fuzz_settings_file fuzz_load_picture fuzz_subtract fuzz_names

.PHONY: all deps fuzz-deps build build-asan run test bench fuzz install package screenshot clean

all: build

deps:
	@scripts/install-deps $(BUILD_PACKAGES)

fuzz-deps: deps
	@scripts/install-deps $(FUZZ_PACKAGES)

$(BUILD_DIR)/CMakeCache.txt: | deps
	cmake -S . -B $(BUILD_DIR) -DCMAKE_BUILD_TYPE=$(BUILD_TYPE)

$(ASAN_DIR)/CMakeCache.txt: | deps
	cmake -S . -B $(ASAN_DIR) -DCMAKE_BUILD_TYPE=Debug -DPALVANE_SANITIZE=ON

$(FUZZ_DIR)/CMakeCache.txt: | fuzz-deps
	cmake -S . -B $(FUZZ_DIR) -DCMAKE_BUILD_TYPE=RelWithDebInfo -DPALVANE_FUZZ=ON \
	    -DBUILD_TESTING=OFF -DCMAKE_CXX_COMPILER=clang++-14

# The warning setting is applied on every build, so that it follows WERROR in a tree that is
# already configured.
build: deps $(BUILD_DIR)/CMakeCache.txt
	cmake -S . -B $(BUILD_DIR) -DPALVANE_WERROR=$(WERROR) > /dev/null
	cmake --build $(BUILD_DIR) -j $(JOBS)

build-asan: deps $(ASAN_DIR)/CMakeCache.txt
	cmake -S . -B $(ASAN_DIR) -DPALVANE_WERROR=$(WERROR) > /dev/null
	cmake --build $(ASAN_DIR) -j $(JOBS)

run: build
	$(BUILD_DIR)/palvane

test: build build-asan
	@scripts/install-deps $(TEST_PACKAGES)
	ctest --test-dir $(BUILD_DIR) --output-on-failure -j $(JOBS)
	ctest --test-dir $(ASAN_DIR) --output-on-failure -j $(JOBS)

# Each target works on a scratch corpus seeded from fuzz/corpus/; a crash, a failed check,
# a leak or a sanitizer report stops it with a non-zero status, and the input is kept in
# $(FUZZ_DIR)/findings/.
fuzz: fuzz-deps $(FUZZ_DIR)/CMakeCache.txt
	cmake --build $(FUZZ_DIR) -j $(JOBS) --target $(FUZZ_TARGETS)
	@mkdir -p $(FUZZ_DIR)/findings
	@set -e; for target in $(FUZZ_TARGETS); do \
	    mkdir -p $(FUZZ_DIR)/corpus/$$target; \
	    echo "== $$target for $(FUZZ_SECONDS) s"; \
	    $(FUZZ_DIR)/fuzz/$$target -max_total_time=$(FUZZ_SECONDS) -print_final_stats=1 \
	        -artifact_prefix=$(CURDIR)/$(FUZZ_DIR)/findings/$$target- \
	        $(CURDIR)/$(FUZZ_DIR)/corpus/$$target $(CURDIR)/fuzz/corpus/$$target; \
	done

install: build
	cmake --install $(BUILD_DIR) --prefix $(PREFIX)

package: build
	@scripts/install-deps $(PACKAGE_PACKAGES)
	cmake --build $(BUILD_DIR) --target package

screenshot: build
	@scripts/install-deps $(SCREENSHOT_PACKAGES)
	scripts/screenshot $(BUILD_DIR)/palvane docs/screenshot.png

bench: deps
	cmake -S . -B build-bench -DCMAKE_BUILD_TYPE=Release -DBUILD_TESTING=OFF -DPALVANE_BENCH=ON
	cmake --build build-bench -j $(JOBS) --target palvane_bench
	QT_QPA_PLATFORM=offscreen build-bench/bench/palvane_bench build-bench/RESULTS.md build-bench/data

clean:
	rm -rf $(BUILD_DIR) $(ASAN_DIR) $(FUZZ_DIR) build-bench
