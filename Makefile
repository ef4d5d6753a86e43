# make run    installs what is missing, builds the launcher alone, starts it in this directory
# make test   installs what is missing, builds, runs every test, then runs them all again
#             under AddressSanitizer and UndefinedBehaviorSanitizer
# make check  the quick loop: builds the plain tree ($(BUILD_DIR)) and runs its tests, clang-tidy's
#             check for mutable globals among them; no sanitizers; TESTS=regex runs only the
#             tests whose names match
# make fuzz   builds the libFuzzer targets with clang and runs each for FUZZ_SECONDS
# make install PREFIX=...   installs the launcher and its desktop files (DESTDIR is honoured)
# make package              builds the Debian package in $(BUILD_DIR)
# make screenshot           retakes docs/screenshot.png under Xvfb
# make bench  installs what is missing, builds for speed, measures, writes build-bench/RESULTS.md
#
# make windows        cross-builds for 64-bit Windows into $(WIN_DIR): a portable zip and an
#                     installer (the first run also cross-builds Qt and SDL once, into
#                     QT_WIN_CACHE)
# make windows-test   runs every test of the Windows build under Wine, then the installer's
#                     round trip: a silent install in a fresh Wine prefix, a run, an uninstall
# make windows-screenshot   retakes docs/screenshot-windows.png: the Windows build under Wine
# make windows-check  starts the real palvane.exe under Wine on Xvfb and runs the stand-in dboy
#
# make arm64          cross-builds for 64-bit ARM Linux into $(ARM64_DIR) and makes its Debian
#                     package (the first run adds arm64 to dpkg's architectures)
# make arm64-test     builds every test for arm64 and runs them under qemu-user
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

# libsdl2-dev: the game controllers' headers (the launcher loads SDL's library at run time).
BUILD_PACKAGES      := cmake g++ make pkg-config qt6-base-dev libgl-dev fonts-dejavu-core librsvg2-bin \
                       libsdl2-dev
TEST_PACKAGES       := desktop-file-utils appstream lintian dpkg-dev file xvfb dbus-daemon \
                       at-spi2-core python3-pyatspi fuse3 libfuse3-dev qt6-wayland weston \
                       clang-tidy
PACKAGE_PACKAGES    := dpkg-dev file
SCREENSHOT_PACKAGES := xvfb x11-apps x11-xserver-utils imagemagick xdotool openbox qt6ct
FUZZ_PACKAGES       := clang-14 libclang-rt-14-dev
# The screenshot rows' slow share is the tests' FUSE file system (bench/CMakeLists.txt).
BENCH_PACKAGES      := fuse3 libfuse3-dev
FUZZ_TARGETS        := fuzz_settings_file fuzz_load_picture fuzz_subtract fuzz_names
# The launcher and the files installed beside it (see data/CMakeLists.txt and
# cmake/DebianPackage.cmake).
LAUNCHER_TARGETS    := palvane palvane_icon palvane_man_pages palvane_debian_changelog

# The Windows build: Debian's MinGW-w64 and a Qt and an SDL cross-built from Debian's own
# sources, kept in folders outside the checkout that scripts/windows-qt and scripts/windows-sdl
# name after the version and the options (QT_WIN_DIR and SDL_WIN_DIR name one outright).
WIN_DIR          ?= build-windows
WIN_BUILD_TYPE   ?= Release
QT_WIN_CACHE     ?= /var/cache/palvane
QT_WIN_DIR       ?=
SDL_WIN_DIR      ?=
WIN_TEST_TIMEOUT ?= 300
WINDOWS_PACKAGES := g++-mingw-w64-x86-64-posix cmake make ninja-build dpkg-dev qt6-base-dev \
                    qt6-base-dev-tools librsvg2-bin imagemagick nsis zip wine wine64 \
                    fonts-dejavu-core
WINDOWS_TEST_PACKAGES := xvfb xdotool openbox
export QT_WIN_CACHE QT_WIN_DIR SDL_WIN_DIR

# The arm64 build: Debian's aarch64 compiler against the arm64 Qt that multiarch installs beside
# the native one, whose moc, uic and rcc it uses (cmake/aarch64-linux-gnu.cmake).
ARM64_DIR           ?= build-arm64
ARM64_PACKAGES      := $(BUILD_PACKAGES) $(PACKAGE_PACKAGES) g++-aarch64-linux-gnu \
                       qt6-base-dev:arm64 libgl-dev:arm64 libsdl2-dev:arm64
ARM64_TEST_PACKAGES := $(TEST_PACKAGES) pkgconf:arm64 libfuse3-dev:arm64

.PHONY: all deps test-deps fuzz-deps build launcher build-asan run check test bench fuzz install package screenshot clean \
        windows-deps windows-qt windows-sdl windows-configure windows windows-build windows-test windows-screenshot \
        windows-check arm64-deps arm64-test-deps arm64 arm64-build arm64-test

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

# The warning setting is applied on every build of the whole tree, so that it follows WERROR
# in a tree that is already configured.
build: deps $(BUILD_DIR)/CMakeCache.txt
	cmake -S . -B $(BUILD_DIR) -DPALVANE_WERROR=$(WERROR) > /dev/null
	cmake --build $(BUILD_DIR) -j $(JOBS)

# Only what running, installing and packaging need: the launcher and its desktop files, none
# of the tests. The tree keeps its warning setting unless WERROR is given, since changing it
# changes every compiler command: a `make run` after `make test WERROR=ON` rebuilds nothing.
launcher: deps $(BUILD_DIR)/CMakeCache.txt
ifneq ($(origin WERROR),file)
	cmake -S . -B $(BUILD_DIR) -DPALVANE_WERROR=$(WERROR) > /dev/null
endif
	cmake --build $(BUILD_DIR) -j $(JOBS) --target $(LAUNCHER_TARGETS)

build-asan: deps $(ASAN_DIR)/CMakeCache.txt
	cmake -S . -B $(ASAN_DIR) -DPALVANE_WERROR=$(WERROR) > /dev/null
	cmake --build $(ASAN_DIR) -j $(JOBS)

run: launcher
	$(BUILD_DIR)/palvane

# Before the builds, which build the tests' FUSE file system where libfuse3 is there.
test-deps: deps
	@scripts/install-deps $(TEST_PACKAGES)

check: test-deps build
	ctest --test-dir $(BUILD_DIR) --output-on-failure -j $(JOBS) $(if $(TESTS),-R '$(TESTS)')

test: test-deps build build-asan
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

install: launcher
	cmake --install $(BUILD_DIR) --prefix $(PREFIX)

package: launcher
	@scripts/install-deps $(PACKAGE_PACKAGES)
	cmake --build $(BUILD_DIR) --target package

screenshot: launcher
	@scripts/install-deps $(SCREENSHOT_PACKAGES)
	scripts/screenshot $(BUILD_DIR)/palvane docs/screenshot.png

# The pad's start-up row compares against the same program built without pad support.
bench: deps
	@scripts/install-deps $(BENCH_PACKAGES)
	cmake -S . -B build-bench -DCMAKE_BUILD_TYPE=Release -DBUILD_TESTING=OFF -DPALVANE_BENCH=ON
	cmake --build build-bench -j $(JOBS) --target palvane_bench
	cmake -S . -B build-bench-nopad -DCMAKE_BUILD_TYPE=Release -DBUILD_TESTING=OFF -DPALVANE_BENCH=ON \
	    -DPALVANE_GAMEPAD=OFF
	cmake --build build-bench-nopad -j $(JOBS) --target palvane_bench
	PALVANE_BENCH_WITHOUT_PAD=$(CURDIR)/build-bench-nopad/bench/palvane_bench QT_QPA_PLATFORM=offscreen \
	    build-bench/bench/palvane_bench build-bench/RESULTS.md build-bench/data

windows-deps:
	@scripts/install-deps $(WINDOWS_PACKAGES)

windows-qt: windows-deps
	JOBS=$(JOBS) scripts/windows-qt

# SDL's source comes through the source index that windows-qt enables.
windows-sdl: windows-qt
	JOBS=$(JOBS) scripts/windows-sdl

# Configured afresh whenever the Qt or the SDL folder changes, so that a rebuilt one is never
# mixed with one found before.
windows-configure: windows-qt windows-sdl
	@qt="$$(scripts/windows-qt --print-dir)"; sdl="$$(scripts/windows-sdl --print-dir)"; \
	if ! grep -qsF "CMAKE_PREFIX_PATH:UNINITIALIZED=$$qt;$$sdl" $(WIN_DIR)/CMakeCache.txt; then \
	    rm -f $(WIN_DIR)/CMakeCache.txt; \
	    cmake -S . -B $(WIN_DIR) -DCMAKE_BUILD_TYPE=$(WIN_BUILD_TYPE) \
	        -DCMAKE_TOOLCHAIN_FILE=$(CURDIR)/cmake/mingw-w64-x86_64.cmake \
	        -DCMAKE_PREFIX_PATH="$$qt;$$sdl" -DQT_HOST_PATH=/usr \
	        -DQT_HOST_PATH_CMAKE_DIR=/usr/lib/$$(dpkg-architecture -qDEB_HOST_MULTIARCH)/cmake \
	        -DPALVANE_WINE_TIMEOUT=$(WIN_TEST_TIMEOUT) || exit 1; \
	fi

windows-build: windows-configure
	cmake --build $(WIN_DIR) -j $(JOBS)

# The packages hold palvane.exe and what it needs, none of the tests.
windows: windows-configure
	cmake --build $(WIN_DIR) -j $(JOBS) --target palvane palvane-desktop
	cd $(WIN_DIR) && cpack -G "ZIP;NSIS"
	@ls -l $(WIN_DIR)/palvane-*-win64.zip $(WIN_DIR)/palvane-*-win64.exe

# The installer's round trip runs even when a test failed, so that one run reports both.
windows-test: windows-build windows
	@scripts/install-deps $(WINDOWS_TEST_PACKAGES)
	$(WIN_DIR)/wine-run --prepare
	@status=0; ctest --test-dir $(WIN_DIR) --output-on-failure -j $(JOBS) \
	    --timeout $$(( $(WIN_TEST_TIMEOUT) + 30 )) || status=$$?; \
	$(WIN_DIR)/wine-run --finish; \
	version=$$(sed -n 's/^CMAKE_PROJECT_VERSION:STATIC=//p' $(WIN_DIR)/CMakeCache.txt); \
	scripts/windows-install-check $(WIN_DIR) $(WIN_DIR)/palvane-$$version-win64.exe || status=$$?; \
	exit $$status

windows-screenshot: windows-build
	@scripts/install-deps $(SCREENSHOT_PACKAGES)
	scripts/screenshot $(WIN_DIR)/palvane.exe docs/screenshot-windows.png

windows-check: windows-build
	@scripts/install-deps $(SCREENSHOT_PACKAGES)
	scripts/windows-check $(WIN_DIR)

arm64-deps:
	@scripts/arm64-deps $(ARM64_PACKAGES)

# Before the configure, which finds the tests' libfuse3 only where it is there for arm64.
arm64-test-deps: arm64-deps
	@scripts/arm64-deps $(ARM64_TEST_PACKAGES)

$(ARM64_DIR)/CMakeCache.txt: | arm64-deps
	cmake -S . -B $(ARM64_DIR) -DCMAKE_BUILD_TYPE=$(BUILD_TYPE) \
	    -DCMAKE_TOOLCHAIN_FILE=$(CURDIR)/cmake/aarch64-linux-gnu.cmake

# The package holds the launcher and its files, none of the tests.
arm64: arm64-deps $(ARM64_DIR)/CMakeCache.txt
	cmake --build $(ARM64_DIR) -j $(JOBS) --target $(LAUNCHER_TARGETS)
	cd $(ARM64_DIR) && cpack
	@ls -l $(ARM64_DIR)/palvane_*_arm64.deb

# Configured again, as `build` is, so that the warning setting follows WERROR and libfuse3
# installed since the first configure is found.
arm64-build: arm64-test-deps $(ARM64_DIR)/CMakeCache.txt
	cmake -S . -B $(ARM64_DIR) -DPALVANE_WERROR=$(WERROR) > /dev/null
	cmake --build $(ARM64_DIR) -j $(JOBS)

# binfmt_misc hands every aarch64 program to the emulator: the tests, and the programs they
# start (the launcher in a process of its own, the FUSE file system, the installed launcher).
arm64-test: arm64-build
	scripts/arm64-emulator > /dev/null
	ctest --test-dir $(ARM64_DIR) --output-on-failure -j $(JOBS)

clean:
	rm -rf $(BUILD_DIR) $(ASAN_DIR) $(FUZZ_DIR) build-bench build-bench-nopad $(WIN_DIR) $(ARM64_DIR)
