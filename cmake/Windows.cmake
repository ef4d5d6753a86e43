# What the Windows build adds: the executable's icon, the DLLs that must lie beside it (Qt's, the
# compiler's and SDL's), the runner that starts the tests under Wine, and the zip and the
# installer.

# Packaging installs palvane.exe and its DLLs alone, so it need not wait for the tests to build.
set(CMAKE_SKIP_INSTALL_ALL_DEPENDENCY ON)

# The icon is rendered from the SVG at build time, like the Linux one.
find_program(RSVG_CONVERT rsvg-convert REQUIRED)
find_program(IMAGEMAGICK_CONVERT convert REQUIRED)
set(icon_ico ${CMAKE_BINARY_DIR}/palvane.ico)
set(icon_pngs)
foreach(size 16 24 32 48 64 256)
    set(png ${CMAKE_BINARY_DIR}/icon-${size}.png)
    add_custom_command(
        OUTPUT ${png}
        COMMAND ${RSVG_CONVERT} --width ${size} --height ${size} --output ${png}
                ${PROJECT_SOURCE_DIR}/data/palvane.svg
        DEPENDS ${PROJECT_SOURCE_DIR}/data/palvane.svg
        VERBATIM)
    list(APPEND icon_pngs ${png})
endforeach()
add_custom_command(
    OUTPUT ${icon_ico}
    COMMAND ${IMAGEMAGICK_CONVERT} ${icon_pngs} ${icon_ico}
    DEPENDS ${icon_pngs}
    COMMENT "Making the Windows icon"
    VERBATIM)
# The manifest (resource type 24, number 1) is what Windows reads before the program runs: long
# paths and version 6 of the common controls. Its version has four parts. It declares no DPI
# awareness: Qt sets per-monitor awareness itself at start-up, and with the manifest's, Qt under
# Wine fell back to a call Wine lacks and could not create its main window.
set(manifest_version ${PROJECT_VERSION}.0)
configure_file(${PROJECT_SOURCE_DIR}/cmake/palvane.exe.manifest.in
               ${CMAKE_BINARY_DIR}/palvane.exe.manifest @ONLY)
file(WRITE ${CMAKE_BINARY_DIR}/palvane.rc
     "1 ICON \"palvane.ico\"\n1 24 \"palvane.exe.manifest\"\n")
set_source_files_properties(${CMAKE_BINARY_DIR}/palvane.rc PROPERTIES
    OBJECT_DEPENDS "${icon_ico};${CMAKE_BINARY_DIR}/palvane.exe.manifest")
target_sources(palvane PRIVATE ${CMAKE_BINARY_DIR}/palvane.rc)

# What the Start menu entry runs: palvane.exe started in the user's own settings folder. It
# uses the system alone, so it is linked statically and needs no DLL.
add_executable(palvane-desktop WIN32 ${PROJECT_SOURCE_DIR}/data/palvane-desktop_windows.cpp)
target_link_options(palvane-desktop PRIVATE -municode -static)
target_link_libraries(palvane-desktop PRIVATE shell32 ole32 uuid)
install(TARGETS palvane-desktop RUNTIME DESTINATION .)

# The compiler's runtime DLLs, found where the compiler itself looks for them.
set(mingw_runtime)
set(mingw_runtime_dirs)
foreach(dll libgcc_s_seh-1.dll libstdc++-6.dll libwinpthread-1.dll)
    execute_process(COMMAND ${CMAKE_CXX_COMPILER} -print-file-name=${dll}
                    OUTPUT_VARIABLE found OUTPUT_STRIP_TRAILING_WHITESPACE)
    if(NOT IS_ABSOLUTE "${found}" OR NOT EXISTS "${found}")
        message(FATAL_ERROR "The compiler's runtime ${dll} was not found")
    endif()
    list(APPEND mingw_runtime ${found})
    get_filename_component(dir ${found} DIRECTORY)
    list(APPEND mingw_runtime_dirs ${dir})
endforeach()
list(REMOVE_DUPLICATES mingw_runtime_dirs)

# Qt looks for its plugins in folders beside the executable.
install(FILES ${mingw_runtime} DESTINATION .)
install(FILES ${PROJECT_SOURCE_DIR}/LICENSE DESTINATION . RENAME LICENSE.txt)
install(IMPORTED_RUNTIME_ARTIFACTS Qt6::Core Qt6::Gui Qt6::Widgets DESTINATION .)
# SDL2.dll, which the launcher loads to read game controllers, with its licence beside it.
set(sdl_bin_dir)
if(PALVANE_GAMEPAD)
    get_target_property(sdl_dll SDL2::SDL2 IMPORTED_LOCATION_RELEASE)
    if(NOT sdl_dll)
        get_target_property(sdl_dll SDL2::SDL2 IMPORTED_LOCATION)
    endif()
    get_filename_component(sdl_bin_dir ${sdl_dll} DIRECTORY)
    get_filename_component(sdl_prefix ${sdl_bin_dir} DIRECTORY)
    set(sdl_license ${sdl_prefix}/share/licenses/SDL2/LICENSE.txt)
    if(NOT EXISTS ${sdl_license})
        message(FATAL_ERROR "SDL's licence is not at ${sdl_license}")
    endif()
    install(IMPORTED_RUNTIME_ARTIFACTS SDL2::SDL2 DESTINATION .)
    install(FILES ${sdl_license} DESTINATION . RENAME SDL2-LICENSE.txt)
endif()
foreach(plugin_and_dir
        QWindowsIntegrationPlugin:platforms
        QWindowsVistaStylePlugin:styles
        QGifPlugin:imageformats QICOPlugin:imageformats QJpegPlugin:imageformats)
    string(REPLACE ":" ";" parts ${plugin_and_dir})
    list(GET parts 0 plugin)
    list(GET parts 1 dir)
    if(TARGET Qt6::${plugin})
        install(IMPORTED_RUNTIME_ARTIFACTS Qt6::${plugin} LIBRARY DESTINATION ${dir}
                RUNTIME DESTINATION ${dir})
    elseif(plugin STREQUAL "QWindowsIntegrationPlugin")
        message(FATAL_ERROR "This Qt has no windows platform plugin")
    endif()
endforeach()

# Tests run under Wine, through a runner that knows this build's Qt and Wine prefix.
if(CMAKE_CROSSCOMPILING)
    find_program(WINE wine REQUIRED)
    get_target_property(qt_core_dll Qt6::Core IMPORTED_LOCATION_RELEASE)
    if(NOT qt_core_dll)
        get_target_property(qt_core_dll Qt6::Core IMPORTED_LOCATION)
    endif()
    get_filename_component(qt_bin_dir ${qt_core_dll} DIRECTORY)
    set(PALVANE_WINE_TIMEOUT 300 CACHE STRING "Seconds a program may run under Wine in a test")
    set(wine_path)
    foreach(dir ${qt_bin_dir} ${sdl_bin_dir} ${mingw_runtime_dirs})
        string(REPLACE "/" "\\\\" dir "Z:${dir}")
        list(APPEND wine_path "${dir}")
    endforeach()
    list(JOIN wine_path ";" WINE_PATH)
    set(WINE_PREFIX ${CMAKE_BINARY_DIR}/wine)
    configure_file(${PROJECT_SOURCE_DIR}/cmake/wine-run.in ${CMAKE_BINARY_DIR}/wine-run @ONLY
                   FILE_PERMISSIONS OWNER_READ OWNER_WRITE OWNER_EXECUTE GROUP_READ
                                    GROUP_EXECUTE WORLD_READ WORLD_EXECUTE)
    set(CMAKE_CROSSCOMPILING_EMULATOR ${CMAKE_BINARY_DIR}/wine-run)
endif()

# install(TARGETS) strips the executable when asked to; the DLLs and plugins copied beside it
# (the compiler's runtime carries its debugging symbols) are stripped here in the same case.
find_program(MINGW_STRIP x86_64-w64-mingw32-strip REQUIRED)
set(CMAKE_STRIP ${MINGW_STRIP})
install(CODE "
    if(CMAKE_INSTALL_DO_STRIP)
        file(GLOB_RECURSE dlls \"\$ENV{DESTDIR}\${CMAKE_INSTALL_PREFIX}/*.dll\")
        foreach(dll \${dlls})
            execute_process(COMMAND \"${MINGW_STRIP}\" --strip-unneeded \"\${dll}\"
                            RESULT_VARIABLE failed)
            if(failed)
                message(FATAL_ERROR \"Cannot strip \${dll}\")
            endif()
        endforeach()
    endif()")

set(CPACK_GENERATOR ZIP NSIS)
# The NSIS lines below hold quotes and backslashes that must reach the script as written.
set(CPACK_VERBATIM_VARIABLES ON)
set(CPACK_SYSTEM_NAME win64)
set(CPACK_PACKAGE_INSTALL_DIRECTORY Palvane)
set(CPACK_NSIS_PACKAGE_NAME Palvane)
set(CPACK_NSIS_DISPLAY_NAME Palvane)
set(CPACK_RESOURCE_FILE_LICENSE ${PROJECT_SOURCE_DIR}/LICENSE)
set(CPACK_NSIS_MUI_ICON ${icon_ico})
set(CPACK_NSIS_MUI_UNIICON ${icon_ico})
set(CPACK_NSIS_INSTALLED_ICON_NAME palvane.exe)
set(CPACK_NSIS_ENABLE_UNINSTALL_BEFORE_INSTALL ON)
# NSIS's 64-bit stub: the installer runs where Windows has no 32-bit layer, and sees the 64-bit
# Program Files and registry as palvane.exe does. The line lands before any section.
set(CPACK_NSIS_DEFINES "Target amd64-unicode")
# The launcher keeps Gameboy.INI in its current directory, and the installation folder is not
# writable for most users: the Start menu entry runs palvane-desktop.exe, which starts it in
# the user's own %LOCALAPPDATA%\Palvane.
set(CPACK_NSIS_CREATE_ICONS_EXTRA [=[
    CreateShortCut "$SMPROGRAMS\$STARTMENU_FOLDER\Palvane.lnk" "$INSTDIR\palvane-desktop.exe" "" "$INSTDIR\palvane.exe" 0
]=])
# These lines run after the uninstaller has removed the key below the publisher's, which would
# otherwise stay behind empty.
string(CONFIGURE [=[
    Delete "$SMPROGRAMS\$MUI_TEMP\Palvane.lnk"
    DeleteRegKey /ifempty SHCTX "Software\@CPACK_PACKAGE_VENDOR@"
]=] CPACK_NSIS_DELETE_ICONS_EXTRA @ONLY)
