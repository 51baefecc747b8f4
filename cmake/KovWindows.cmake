# What the Windows build adds: the resource compiler, one output folder for
# DLLs and executables (so test programs find the DLLs beside them), import
# libraries made from .def files, and version resources.
enable_language(RC)

set(CMAKE_RUNTIME_OUTPUT_DIRECTORY ${CMAKE_BINARY_DIR}/bin)

if(NOT CMAKE_DLLTOOL)
    find_program(CMAKE_DLLTOOL NAMES ${KOV_MINGW_TRIPLE}-dlltool dlltool REQUIRED)
endif()
# MSVC import libraries: LLVM's dlltool writes the format MSVC's linker and
# lld-link read (MinGW's .dll.a files they refuse).
find_program(KOV_LLVM_DLLTOOL NAMES llvm-dlltool-14 llvm-dlltool REQUIRED)

# Makes the INTERFACE library target link against an import library built
# with dlltool from def_file (for the DLL its LIBRARY line names), so that
# whatever links target binds to that DLL's entries as the .def lists them:
# by name, or by ordinal alone where it says NONAME.
function(kov_import_library_from_def target def_file)
    kov_read_def(${def_file} def)
    get_filename_component(dll_base "${def_LIBRARY}" NAME_WE)
    set(import_lib ${CMAKE_CURRENT_BINARY_DIR}/lib${dll_base}.a)
    add_custom_command(OUTPUT ${import_lib}
        COMMAND ${CMAKE_DLLTOOL} -d ${def_file} -D ${def_LIBRARY} -l ${import_lib}
        DEPENDS ${def_file}
        COMMENT "Import library ${import_lib} for ${def_LIBRARY}"
        VERBATIM)
    add_custom_target(${target}_import_lib DEPENDS ${import_lib})
    add_dependencies(${target} ${target}_import_lib)
    target_link_libraries(${target} INTERFACE ${import_lib})
endfunction()

# Who makes what we ship, in every binary's version resource (the licence's
# holder).
set(KOV_RC_COMPANY "The kov drivers authors" CACHE INTERNAL "")
set(KOV_RC_PRODUCT "kov drivers" CACHE INTERNAL "")
set(KOV_RC_COPYRIGHT "Copyright (c) 2026 The kov drivers authors, MIT License" CACHE INTERNAL "")

# Gives the DLL (or, for an executable target, the program) a version
# resource naming it (or the base name given after NAME), with the
# project's version, the given file description, and the company, product
# and copyright above.
function(kov_add_version_resource target description)
    cmake_parse_arguments(RC "" "NAME" "" ${ARGN})
    set(KOV_RC_NAME ${target})
    if(RC_NAME)
        set(KOV_RC_NAME ${RC_NAME})
    endif()
    get_target_property(type ${target} TYPE)
    if(type STREQUAL "EXECUTABLE")
        set(KOV_RC_EXTENSION exe)
        set(KOV_RC_FILETYPE VFT_APP)
    else()
        set(KOV_RC_EXTENSION dll)
        set(KOV_RC_FILETYPE VFT_DLL)
    endif()
    set(KOV_RC_DESCRIPTION "${description}")
    string(REPLACE "." "," KOV_RC_VERSION_COMMAS "${PROJECT_VERSION}")
    set(rc_file ${CMAKE_CURRENT_BINARY_DIR}/${target}_version.rc)
    configure_file(${PROJECT_SOURCE_DIR}/cmake/kov_version.rc.in ${rc_file} @ONLY)
    target_sources(${target} PRIVATE ${rc_file})
endfunction()

# Makes <DLL base name>.lib, the MSVC import library of target's DLL, from
# def_file in the build, and installs it in lib/. MinGW's linker takes it
# too, and finds it for -l<name> in -static links, where it skips .dll.a.
function(kov_msvc_import_library target def_file)
    kov_read_def(${def_file} def)
    get_filename_component(dll_base "${def_LIBRARY}" NAME_WE)
    set(import_lib ${CMAKE_CURRENT_BINARY_DIR}/${dll_base}.lib)
    add_custom_command(OUTPUT ${import_lib}
        COMMAND ${KOV_LLVM_DLLTOOL} -m i386 -d ${def_file} -l ${import_lib}
        DEPENDS ${def_file}
        COMMENT "MSVC import library ${dll_base}.lib"
        VERBATIM)
    add_custom_target(${target}_msvc_lib ALL DEPENDS ${import_lib})
    set_property(GLOBAL APPEND PROPERTY KOV_MSVC_IMPORT_LIBRARIES ${target}_msvc_lib)
    install(FILES ${import_lib} DESTINATION lib)
endfunction()
