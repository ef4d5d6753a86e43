# Cross-compiling for 64-bit ARM Linux with Debian's aarch64 compiler, against the arm64 Qt and
# libraries that Debian's multiarch installs beside the build machine's own: the root is the
# sysroot, and the arm64 files are those under the aarch64-linux-gnu folders.
set(CMAKE_SYSTEM_NAME Linux)
set(CMAKE_SYSTEM_PROCESSOR aarch64)

set(CROSS_TRIPLET aarch64-linux-gnu)
set(CMAKE_C_COMPILER ${CROSS_TRIPLET}-gcc)
set(CMAKE_CXX_COMPILER ${CROSS_TRIPLET}-g++)
set(CMAKE_LIBRARY_ARCHITECTURE ${CROSS_TRIPLET})
# The plain pkg-config would answer with the build machine's libraries.
set(PKG_CONFIG_EXECUTABLE ${CROSS_TRIPLET}-pkg-config)

# moc, uic and rcc are the build machine's, from its own Qt of the same release.
execute_process(COMMAND dpkg-architecture -qDEB_BUILD_MULTIARCH
                OUTPUT_VARIABLE build_multiarch OUTPUT_STRIP_TRAILING_WHITESPACE COMMAND_ERROR_IS_FATAL ANY)
set(QT_HOST_PATH /usr)
set(QT_HOST_PATH_CMAKE_DIR /usr/lib/${build_multiarch}/cmake)
