# make run    installs what is missing, builds, starts the launcher in this directory
# make test   installs what is missing, builds, runs every test
# make install PREFIX=...   installs the launcher and its desktop files (DESTDIR is honoured)
# make package              builds the Debian package in $(BUILD_DIR)
# make screenshot           retakes docs/screenshot.png under Xvfb

BUILD_DIR  ?= build
BUILD_TYPE ?= RelWithDebInfo
JOBS       ?= $(shell nproc 2>/dev/null || echo 2)

PREFIX     ?= /usr/local

BUILD_PACKAGES      := cmake g++ make pkg-config qt6-base-dev libgl-dev fonts-dejavu-core librsvg2-bin
TEST_PACKAGES       := desktop-file-utils appstream
PACKAGE_PACKAGES    := dpkg-dev file
SCREENSHOT_PACKAGES := xvfb x11-apps imagemagick xdotool openbox

.PHONY: all deps build run test install package screenshot clean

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
	@scripts/install-deps $(TEST_PACKAGES)
	ctest --test-dir $(BUILD_DIR) --output-on-failure -j $(JOBS)

install: build
	cmake --install $(BUILD_DIR) --prefix $(PREFIX)

package: build
	@scripts/install-deps $(PACKAGE_PACKAGES)
	cmake --build $(BUILD_DIR) --target package

screenshot: build
	@scripts/install-deps $(SCREENSHOT_PACKAGES)
	scripts/screenshot $(BUILD_DIR)/palvane docs/screenshot.png

clean:
	rm -rf $(BUILD_DIR)
