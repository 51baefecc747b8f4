# cmake -DBUILD_DIR=<build> -DPREFIX=<empty folder> -DLAYOUT=<file> -P check_install.cmake
# cmake -DBUILD_DIR=<build> -DPREFIX=<empty folder> -DREFUSED=1 -P check_install.cmake
#
# Installs the build into PREFIX and checks that exactly the files LAYOUT
# lists (one path a line, relative to PREFIX) are there; with REFUSED, that
# the install fails, names the release preset and copies nothing.
cmake_minimum_required(VERSION 3.25)
file(REMOVE_RECURSE ${PREFIX})
execute_process(COMMAND ${CMAKE_COMMAND} --install ${BUILD_DIR} --prefix ${PREFIX}
    OUTPUT_QUIET ERROR_VARIABLE errors RESULT_VARIABLE result)
file(GLOB_RECURSE installed RELATIVE ${PREFIX} ${PREFIX}/*)
list(SORT installed)
if(REFUSED)
    if(result EQUAL 0 OR NOT errors MATCHES "cmake --preset linux-release" OR installed)
        message(FATAL_ERROR "Install of a sanitizer build not refused as expected "
            "(result ${result}, installed: ${installed}):\n${errors}")
    endif()
    message(STATUS "Install refused as expected:\n${errors}")
    return()
endif()
if(NOT result EQUAL 0)
    message(FATAL_ERROR "cmake --install failed: ${result}\n${errors}")
endif()
file(STRINGS ${LAYOUT} expected)
list(SORT expected)
if(NOT installed STREQUAL expected)
    set(missing ${expected})
    list(REMOVE_ITEM missing ${installed})
    set(extra ${installed})
    list(REMOVE_ITEM extra ${expected})
    message(FATAL_ERROR "Installed layout differs from ${LAYOUT}.\n  missing: ${missing}\n  not expected: ${extra}")
endif()
string(REPLACE ";" "\n  " listing "${installed}")
message(STATUS "Installed as expected:\n  ${listing}")
