# The .def file of a library is the one list of its exports.

# Reads a .def file. Sets, in the caller's scope:
#   <prefix>_LIBRARY   the file name after LIBRARY
#   <prefix>_NAMES     the exported names, in file order
#   <prefix>_ORDINALS  their ordinals, 0 where the file gives none
#   <prefix>_NONAME    the names exported by ordinal only
function(kov_read_def def_file prefix)
    file(STRINGS ${def_file} def_lines)
    set(library "")
    set(names "")
    set(ordinals "")
    set(noname "")
    set(in_exports FALSE)
    foreach(line IN LISTS def_lines)
        string(REGEX REPLACE ";.*" "" line "${line}")
        string(STRIP "${line}" line)
        if(line MATCHES "^LIBRARY[ \t]+\"?([^ \t\"]+)")
            set(library "${CMAKE_MATCH_1}")
        elseif(line STREQUAL "EXPORTS")
            set(in_exports TRUE)
        elseif(in_exports AND line MATCHES
               "^([A-Za-z_][A-Za-z0-9_]*)([ \t]+@([0-9]+))?([ \t]+NONAME)?$")
            list(APPEND names "${CMAKE_MATCH_1}")
            if(CMAKE_MATCH_3)
                list(APPEND ordinals "${CMAKE_MATCH_3}")
            else()
                list(APPEND ordinals 0)
            endif()
            if(CMAKE_MATCH_4)
                list(APPEND noname "${CMAKE_MATCH_1}")
            endif()
        elseif(in_exports AND NOT line STREQUAL "")
            message(FATAL_ERROR "${def_file}: cannot read export line '${line}'")
        endif()
    endforeach()
    set(${prefix}_LIBRARY "${library}" PARENT_SCOPE)
    set(${prefix}_NAMES "${names}" PARENT_SCOPE)
    set(${prefix}_ORDINALS "${ordinals}" PARENT_SCOPE)
    set(${prefix}_NONAME "${noname}" PARENT_SCOPE)
endfunction()

# Makes def_file the export list of target. On Windows the linker takes the
# .def itself; on ELF targets a version script is generated from it, so the
# dynamic symbol table carries exactly the names the .def lists.
function(kov_export_from_def target def_file)
    kov_read_def(${def_file} def)
    set_property(DIRECTORY APPEND PROPERTY CMAKE_CONFIGURE_DEPENDS ${def_file})
    if(WIN32)
        target_sources(${target} PRIVATE ${def_file})
    else()
        list(JOIN def_NAMES ";\n        " joined)
        set(script ${CMAKE_CURRENT_BINARY_DIR}/${target}.map)
        file(WRITE ${script} "{\n    global:\n        ${joined};\n    local:\n        *;\n};\n")
        # --as-needed keeps run-time libraries the library does not call
        # (the C++ library among them) out of its dependencies.
        target_link_options(${target} PRIVATE "LINKER:--version-script=${script}"
            "LINKER:--as-needed")
        # Under ThreadSanitizer clang links its run-time into the program
        # alone, so a library's calls into it stay open until then.
        if(NOT KOV_TSAN)
            target_link_options(${target} PRIVATE "LINKER:--no-undefined")
        endif()
        set_property(TARGET ${target} APPEND PROPERTY LINK_DEPENDS ${script})
    endif()
    set_property(TARGET ${target} PROPERTY KOV_EXPORT_NAMES "${def_NAMES}")
    set_property(TARGET ${target} PROPERTY KOV_DEF_FILE "${def_file}")
endfunction()
