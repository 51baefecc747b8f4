# cmake -DBUILD_DIR=<build> -DPREFIX=<empty folder> -DEXPECTED=<paths> -P check_install.cmake
#
# Installs the build into PREFIX and checks that exactly the EXPECTED files
# (relative to PREFIX) are there.
cmake_minimum_required(VERSION 3.25)
file(REMOVE_RECURSE ${PREFIX})
execute_process(COMMAND ${CMAKE_COMMAND} --install ${BUILD_DIR} --prefix ${PREFIX}
    OUTPUT_QUIET RESULT_VARIABLE result)
if(NOT result EQUAL 0)
    message(FATAL_ERROR "cmake --install failed: ${result}")
endif()
file(GLOB_RECURSE installed RELATIVE ${PREFIX} ${PREFIX}/*)
list(SORT installed)
list(SORT EXPECTED)
if(NOT installed STREQUAL EXPECTED)
    set(missing ${EXPECTED})
    list(REMOVE_ITEM missing ${installed})
    set(extra ${installed})
    list(REMOVE_ITEM extra ${EXPECTED})
    message(FATAL_ERROR "Installed layout differs.\n  missing: ${missing}\n  not expected: ${extra}")
endif()
string(REPLACE ";" "\n  " listing "${installed}")
message(STATUS "Installed as expected:\n  ${listing}")
