# Checks a driver's dynamic interface: it exports exactly EXPORTS, takes each
# of IMPORTS, and no other SDK entry, from the library NEEDED, and names NEEDED as a dependency
# (with NEEDED empty: needs none of the project's libraries); and
# its export definition file DEF numbers EXPORTS from ordinal 1 in the order
# given. Run with cmake -DLIBRARY=... -DDEF=... -DEXPORTS=a;b -DIMPORTS=c;d
# -DNEEDED=... -DNM=... -DREADELF=... -P check_library_interface.cmake
cmake_minimum_required(VERSION 3.25)
execute_process(COMMAND ${NM} -D --defined-only --format=posix ${LIBRARY}
    OUTPUT_VARIABLE defined COMMAND_ERROR_IS_FATAL ANY)
execute_process(COMMAND ${NM} -D --undefined-only --format=posix ${LIBRARY}
    OUTPUT_VARIABLE undefined COMMAND_ERROR_IS_FATAL ANY)
execute_process(COMMAND ${READELF} -d ${LIBRARY}
    OUTPUT_VARIABLE dynamic COMMAND_ERROR_IS_FATAL ANY)

function(symbol_names text out)
    string(REGEX MATCHALL "(^|\n)[^ \n]+" lines "${text}")
    set(names "")
    foreach(line IN LISTS lines)
        string(STRIP "${line}" line)
        list(APPEND names "${line}")
    endforeach()
    list(SORT names)
    set(${out} "${names}" PARENT_SCOPE)
endfunction()

symbol_names("${defined}" exported)
set(expected ${EXPORTS})
list(SORT expected)
if(NOT exported STREQUAL expected)
    message(FATAL_ERROR "${LIBRARY} exports\n  ${exported}\nexpected\n  ${expected}")
endif()

symbol_names("${undefined}" imported)
# Of the SDK's entries (all named _kov_*), exactly the expected ones.
set(sdk_imported "")
foreach(name IN LISTS imported)
    if(name MATCHES "^_kov_")
        list(APPEND sdk_imported "${name}")
    endif()
endforeach()
set(sdk_expected "${IMPORTS}")
list(SORT sdk_expected)
if(NOT sdk_imported STREQUAL sdk_expected)
    message(FATAL_ERROR "${LIBRARY} imports\n  ${sdk_imported}\nfrom the SDK, expected\n  ${sdk_expected}")
endif()

if(NEEDED)
    if(NOT dynamic MATCHES "\\(NEEDED\\)[^\n]*\\[${NEEDED}\\]")
        message(FATAL_ERROR "${LIBRARY} does not name ${NEEDED} as needed")
    endif()
elseif(dynamic MATCHES "\\(NEEDED\\)[^\n]*\\[(libUlvexSDK|libkov_)[^]]*\\]")
    message(FATAL_ERROR "${LIBRARY} needs ${CMAKE_MATCH_1}..., expected none of the project's libraries")
endif()

file(STRINGS ${DEF} def_lines REGEX "@[0-9]+")
set(numbered "")
foreach(line IN LISTS def_lines)
    string(REGEX REPLACE "^[ \t]*([A-Za-z_][A-Za-z0-9_]*)[ \t]+@([0-9]+).*" "\\2 \\1" entry "${line}")
    list(APPEND numbered "${entry}")
endforeach()
set(wanted "")
set(ordinal 0)
foreach(name IN LISTS EXPORTS)
    math(EXPR ordinal "${ordinal} + 1")
    list(APPEND wanted "${ordinal} ${name}")
endforeach()
if(NOT numbered STREQUAL wanted)
    message(FATAL_ERROR "${DEF} numbers\n  ${numbered}\nexpected\n  ${wanted}")
endif()
