# cmake -DCLANG=<clang> -DNM=<nm> -DHEADER=<file> -DINCLUDES=<dirs> -DDEF=<file>
#       -DPREFIX=<name prefix> -DWORK_DIR=<folder> -P check_header_msvc.cmake
#
# Compiles a caller of every PREFIX... export of the .def against the public
# header as an MSVC compiler does (clang for i686-pc-windows-msvc), as C and
# as C++, with cdecl and with stdcall as the caller's default (MSVC's /Gz).
# Each time the object must ask for exactly __imp__<name> for each of them:
# imported from a DLL, cdecl, undecorated, whatever the caller's settings.
# -DSYMBOL_PREFIX=_ expects _<name> instead: cdecl, undecorated, for a
# header that does not mark its functions as imported (the helpers', whose
# static archive and DLL share it).
cmake_minimum_required(VERSION 3.25)
if(NOT DEFINED SYMBOL_PREFIX)
    set(SYMBOL_PREFIX __imp__)
endif()
include(${CMAKE_CURRENT_LIST_DIR}/../../cmake/KovExports.cmake)

kov_read_def(${DEF} def)
list(FILTER def_NAMES INCLUDE REGEX "^${PREFIX}")
get_filename_component(header_name ${HEADER} NAME)
set(source "#include \"${header_name}\"\n\ntypedef void (*kov_any_function)(void);\n\n")
string(APPEND source "void kov_use_exports(kov_any_function *out) {\n")
set(expected "")
set(i 0)
foreach(name IN LISTS def_NAMES)
    string(APPEND source "    out[${i}] = (kov_any_function)${name};\n")
    list(APPEND expected "${SYMBOL_PREFIX}${name}")
    math(EXPR i "${i} + 1")
endforeach()
string(APPEND source "}\n")
list(SORT expected)
file(MAKE_DIRECTORY ${WORK_DIR})
file(WRITE ${WORK_DIR}/use_exports.c "${source}")

set(include_flags "")
foreach(dir IN LISTS INCLUDES)
    list(APPEND include_flags -I${dir})
endforeach()
set(problems "")
foreach(language c c++)
    foreach(convention cdecl stdcall)
        set(flags "")
        if(convention STREQUAL "stdcall")
            set(flags -mrtd)
        endif()
        set(object ${WORK_DIR}/use_exports_${language}_${convention}.obj)
        execute_process(
            COMMAND ${CLANG} --target=i686-pc-windows-msvc -ffreestanding -fms-extensions
                -Wall -Wextra -Werror ${flags} -x ${language} -c ${WORK_DIR}/use_exports.c
                -o ${object} ${include_flags}
            RESULT_VARIABLE result ERROR_VARIABLE errors)
        if(NOT result EQUAL 0)
            string(APPEND problems "\n  ${language}, ${convention}: does not compile:\n${errors}")
            continue()
        endif()
        execute_process(COMMAND ${NM} -u ${object} OUTPUT_VARIABLE listing RESULT_VARIABLE result)
        string(REGEX MATCHALL "[^ \t\r\n]+\r?\n" undefined "${listing}")
        list(TRANSFORM undefined STRIP)
        list(FILTER undefined EXCLUDE REGEX "^U$")
        list(SORT undefined)
        if(NOT result EQUAL 0 OR NOT undefined STREQUAL expected)
            string(APPEND problems "\n  ${language}, ${convention}: asks for ${undefined}")
        endif()
    endforeach()
endforeach()
if(problems)
    message(FATAL_ERROR "${HEADER} as an MSVC caller sees it (expected ${expected}):${problems}")
endif()
list(LENGTH expected count)
message(STATUS "${HEADER}: ${count} functions, imported cdecl by MSVC callers as C and C++")
