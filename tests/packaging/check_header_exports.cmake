# cmake -DDEF=<file> -DHEADER=<file> -DPREFIX=<name prefix> [-DALSO=<names>] -P check_header_exports.cmake
#
# Checks that the public header declares exactly the functions the .def
# exports: every function named PREFIX... in the header (comments aside) is
# in the .def, and every .def entry is such a function or one of ALSO.
cmake_minimum_required(VERSION 3.25)
include(${CMAKE_CURRENT_LIST_DIR}/../../cmake/KovExports.cmake)

kov_read_def(${DEF} def)
file(READ ${HEADER} text)
string(REGEX REPLACE "/\\*([^*]|\\*+[^*/])*\\*+/" "" text "${text}")
string(REGEX REPLACE "//[^\n]*" "" text "${text}")
string(REGEX MATCHALL "${PREFIX}[A-Za-z0-9_]*[ \t\r\n]*\\(" declared "${text}")
list(TRANSFORM declared REPLACE "[ \t\r\n]*\\($" "")
list(REMOVE_DUPLICATES declared)

set(problems "")
foreach(name IN LISTS declared)
    if(NOT name IN_LIST def_NAMES)
        string(APPEND problems "\n  ${name} is declared in ${HEADER} but not exported by ${DEF}")
    endif()
endforeach()
foreach(name IN LISTS def_NAMES)
    if(NOT name IN_LIST declared AND NOT name IN_LIST ALSO)
        string(APPEND problems "\n  ${name} is exported by ${DEF} but not declared in ${HEADER}")
    endif()
endforeach()
if(problems)
    message(FATAL_ERROR "Header and export list differ:${problems}")
endif()
list(LENGTH declared count)
message(STATUS "${HEADER}: ${count} functions, all exported by ${DEF}")
