# Fails when two paths of the source differ only in case: a checkout onto a file system that
# ignores case (Windows, macOS) keeps one of them and loses the other. Folders count too, so a
# file and a folder, or two folders, that differ only in case are found as well. Only ASCII
# letters are folded.
#
# In a git checkout the paths are git's (tracked, and new ones not yet ignored), so that build
# trees and other leftovers in the folder do not count; elsewhere, as in an unpacked source
# archive, the folder is walked, leaving out build trees.
# Run as: cmake -DSOURCE_DIR=<the checkout> -P case-collisions.cmake
cmake_minimum_required(VERSION 3.21)

if(NOT IS_DIRECTORY "${SOURCE_DIR}")
    message(FATAL_ERROR "No source folder at '${SOURCE_DIR}'")
endif()

set(files "")
set(source "")
if(EXISTS "${SOURCE_DIR}/.git")
    find_program(GIT git)
    if(GIT)
        execute_process(COMMAND "${GIT}" -c core.quotepath=off ls-files --cached --others --exclude-standard
                        WORKING_DIRECTORY "${SOURCE_DIR}"
                        OUTPUT_VARIABLE listed ERROR_VARIABLE why RESULT_VARIABLE status)
        if(status EQUAL 0)
            string(REPLACE "\n" ";" files "${listed}")
            set(source "git's list")
        else()
            # Such as a checkout that another user owns, which git refuses to read.
            string(STRIP "${why}" why)
            message(STATUS "git cannot list ${SOURCE_DIR} (${why}); walking the folder instead")
        endif()
    endif()
endif()

if(source STREQUAL "")
    set(source "the folder")
    set(pending ".")
    while(pending)
        list(POP_FRONT pending dir)
        file(GLOB entries LIST_DIRECTORIES true RELATIVE "${SOURCE_DIR}" "${SOURCE_DIR}/${dir}/*")
        foreach(entry IN LISTS entries)
            string(REGEX REPLACE "^\\./" "" entry "${entry}")
            if(IS_DIRECTORY "${SOURCE_DIR}/${entry}" AND NOT IS_SYMLINK "${SOURCE_DIR}/${entry}")
                # The build trees: build*/ at the top, as .gitignore has it, or any folder that
                # holds a CMake cache.
                if(entry MATCHES "^(build[^/]*|\\.git)$" OR EXISTS "${SOURCE_DIR}/${entry}/CMakeCache.txt")
                    continue()
                endif()
                list(APPEND pending "${entry}")
            else()
                list(APPEND files "${entry}")
            endif()
        endforeach()
    endwhile()
endif()
list(FILTER files EXCLUDE REGEX "^$")
list(LENGTH files count)
if(count EQUAL 0)
    message(FATAL_ERROR "No files found in ${source} of ${SOURCE_DIR}")
endif()

# Every file and every folder above one.
set(paths "")
foreach(file IN LISTS files)
    set(path "${file}")
    while(NOT path STREQUAL "" AND NOT path STREQUAL ".")
        list(APPEND paths "${path}")
        get_filename_component(path "${path}" DIRECTORY)
    endwhile()
endforeach()
list(REMOVE_DUPLICATES paths)
# Sorted without regard to case, the spellings of one path lie next to each other.
list(SORT paths CASE INSENSITIVE)
set(collisions "")
set(previous "")
set(previous_folded "")
foreach(path IN LISTS paths)
    string(TOLOWER "${path}" folded)
    if(folded STREQUAL previous_folded)
        list(APPEND collisions "${previous}  and  ${path}")
    endif()
    set(previous "${path}")
    set(previous_folded "${folded}")
endforeach()

if(collisions)
    list(JOIN collisions "\n  " text)
    message(FATAL_ERROR "Paths that differ only in case, which collide on a file system that ignores case:\n  ${text}")
endif()
message(STATUS "${count} files in ${source}, no two paths differ only in case")
