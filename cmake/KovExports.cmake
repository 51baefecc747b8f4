# The .def file of a library is the one list of its exports. On ELF targets a
# version script is generated from it, so the dynamic symbol table carries
# exactly the names the .def lists.
function(kov_export_from_def target def_file)
    file(STRINGS ${def_file} def_lines)
    set(names "")
    set(in_exports FALSE)
    foreach(line IN LISTS def_lines)
        string(STRIP "${line}" line)
        if(line STREQUAL "EXPORTS")
            set(in_exports TRUE)
        elseif(in_exports AND line MATCHES "^([A-Za-z_][A-Za-z0-9_]*)")
            list(APPEND names "${CMAKE_MATCH_1}")
        endif()
    endforeach()
    set_property(DIRECTORY APPEND PROPERTY CMAKE_CONFIGURE_DEPENDS ${def_file})
    if(WIN32)
        target_sources(${target} PRIVATE ${def_file})
    else()
        list(JOIN names ";\n        " joined)
        set(script ${CMAKE_CURRENT_BINARY_DIR}/${target}.map)
        file(WRITE ${script} "{\n    global:\n        ${joined};\n    local:\n        *;\n};\n")
        # --as-needed keeps run-time libraries the driver does not call
        # (the C++ library among them) out of its dependencies.
        target_link_options(${target} PRIVATE "LINKER:--version-script=${script}"
            "LINKER:--as-needed" "LINKER:--no-undefined")
        set_property(TARGET ${target} APPEND PROPERTY LINK_DEPENDS ${script})
    endif()
    set_property(TARGET ${target} PROPERTY KOV_EXPORT_NAMES "${names}")
endfunction()
