# The Debian package that `make package` builds with CPack, and the files Debian wants in it
# besides the program: the copyright file and the changelog in /usr/share/doc/palvane.
# Included from the top-level CMakeLists.txt before CPack.

# Whoever publishes the package puts their own name and address here, for example
#   cmake -S . -B build -DPALVANE_MAINTAINER_NAME="Jane Doe" -DPALVANE_MAINTAINER_EMAIL=jane@example.net
set(PALVANE_MAINTAINER_NAME "Palvane developers"
    CACHE STRING "Maintainer name in the Debian package and its changelog")
set(PALVANE_MAINTAINER_EMAIL "palvane@example.org"
    CACHE STRING "Maintainer e-mail address in the Debian package and its changelog")
if(PALVANE_MAINTAINER_NAME STREQUAL "" OR PALVANE_MAINTAINER_NAME MATCHES "[<>,@\n]")
    message(FATAL_ERROR "PALVANE_MAINTAINER_NAME must be a plain name without <, >, @ or commas: "
                        "'${PALVANE_MAINTAINER_NAME}'")
endif()
# A host name with at least one dot: "localhost" and other local names do not receive mail.
if(NOT PALVANE_MAINTAINER_EMAIL MATCHES "^[A-Za-z0-9._%+-]+@[A-Za-z0-9-]+(\\.[A-Za-z0-9-]+)+$")
    message(FATAL_ERROR "PALVANE_MAINTAINER_EMAIL must be an address like name@example.org: "
                        "'${PALVANE_MAINTAINER_EMAIL}'")
endif()
set(PALVANE_MAINTAINER "${PALVANE_MAINTAINER_NAME} <${PALVANE_MAINTAINER_EMAIL}>")

# The package is native: its Debian files live here beside the program, so its version is the
# project's, and its changelog, in Debian's format, is changelog.gz. The newest entry must name
# exactly that version.
set(changelog_source ${PROJECT_SOURCE_DIR}/data/debian/changelog.in)
set_property(DIRECTORY APPEND PROPERTY CMAKE_CONFIGURE_DEPENDS ${changelog_source})
file(STRINGS ${changelog_source} newest_entry LIMIT_COUNT 1)
string(REPLACE "." "\\." version_pattern ${PROJECT_VERSION})
if(NOT newest_entry MATCHES "^palvane \\(${version_pattern}\\) ")
    message(FATAL_ERROR "data/debian/changelog.in must begin with an entry for ${PROJECT_VERSION}, "
                        "not: ${newest_entry}")
endif()

# gzip -9n: the best compression, and no file name or time stamp in the header, so that the
# same text gives the same bytes on every build.
set(changelog ${CMAKE_CURRENT_BINARY_DIR}/changelog)
configure_file(${changelog_source} ${changelog} @ONLY)
add_custom_command(
    OUTPUT ${changelog}.gz
    COMMAND gzip -9n --stdout ${changelog} > ${changelog}.gz
    DEPENDS ${changelog}
    VERBATIM)
add_custom_target(palvane_debian_changelog ALL DEPENDS ${changelog}.gz)
install(FILES ${changelog}.gz ${PROJECT_SOURCE_DIR}/data/debian/copyright
        DESTINATION ${CMAKE_INSTALL_DOCDIR})

# The launcher links only system libraries, so the RUNPATH that qt_standard_project_setup()
# gives installed programs ($ORIGIN/../lib) would only make the loader look beside it.
# Relocations are resolved at start-up so that they can all be made read-only (full RELRO).
set_property(TARGET palvane PROPERTY INSTALL_RPATH "")
target_link_options(palvane PRIVATE LINKER:-z,now)

set(CPACK_DEBIAN_PACKAGE_MAINTAINER "${PALVANE_MAINTAINER}")
set(CPACK_DEBIAN_FILE_NAME DEB-DEFAULT)
# Where Debian files emulators and their tools.
set(CPACK_DEBIAN_PACKAGE_SECTION otherosfs)
# The summary becomes the first line; Debian wants the lines below it under 80 characters.
set(CPACK_DEBIAN_PACKAGE_DESCRIPTION
    "Palvane browses drives and directories for Game Boy ROM images, shows two\n"
    "screenshots of the chosen game and starts the dboy emulator on it with the\n"
    "options you choose.")
string(JOIN "" CPACK_DEBIAN_PACKAGE_DESCRIPTION ${CPACK_DEBIAN_PACKAGE_DESCRIPTION})
# Depends is computed from the libraries the executable links.
set(CPACK_DEBIAN_PACKAGE_SHLIBDEPS ON)
# SDL, which reads the game controllers, is loaded at run time (host/controls/Gamepad.h), so no
# link names it: its package as dpkg-shlibdeps names it for the functions the launcher calls,
# each of which Debian's symbols file dates 2.0.12.
if(PALVANE_GAMEPAD)
    set(CPACK_DEBIAN_PACKAGE_DEPENDS "libsdl2-2.0-0 (>= 2.0.12)")
endif()
# Qt loads its display plugin at run time, so no link names it: the X11 one comes with Qt's GUI
# library, and the Wayland one, which a Wayland session uses natively, is recommended.
set(CPACK_DEBIAN_PACKAGE_RECOMMENDS "qt6-wayland")
# Directories that the install creates get these modes whatever the umask of the build.
set(CPACK_INSTALL_DEFAULT_DIRECTORY_PERMISSIONS
    OWNER_READ OWNER_WRITE OWNER_EXECUTE GROUP_READ GROUP_EXECUTE WORLD_READ WORLD_EXECUTE)

# CPack takes the package's architecture from the build machine's dpkg, and dpkg-shlibdeps looks
# for the libraries of that architecture: a cross build names the one it builds for, as Debian
# maps the compiler's target to it. CPack starts dpkg-shlibdeps with its own environment, where
# the project's CPack file puts the architecture.
if(CMAKE_CROSSCOMPILING)
    execute_process(COMMAND ${CMAKE_CXX_COMPILER} -dumpmachine
                    OUTPUT_VARIABLE target_triplet OUTPUT_STRIP_TRAILING_WHITESPACE
                    COMMAND_ERROR_IS_FATAL ANY)
    # dpkg-architecture warns that the triplet is not the native compiler's, which is the point.
    execute_process(COMMAND dpkg-architecture -t${target_triplet} -qDEB_HOST_ARCH
                    OUTPUT_VARIABLE debian_architecture OUTPUT_STRIP_TRAILING_WHITESPACE
                    ERROR_QUIET COMMAND_ERROR_IS_FATAL ANY)
    set(CPACK_DEBIAN_PACKAGE_ARCHITECTURE ${debian_architecture})
    set(CPACK_PROJECT_CONFIG_FILE ${CMAKE_CURRENT_BINARY_DIR}/DebianCrossPackage.cmake)
    file(WRITE ${CPACK_PROJECT_CONFIG_FILE} "set(ENV{DEB_HOST_ARCH} ${debian_architecture})\n")
endif()
