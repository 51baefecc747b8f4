# kov_add_driver_library(<name>
#     OBJECTS <object library>   the driver's compiled code
#     DEF <file>                 its export list, the one source of it
#     HEADER <file>              its public header
#     DESCRIPTION <text>)        the file description of its version resource
#
# Makes the driver's shared library: exports exactly as the .def lists them,
# the backplane code compiled in, the SDK's entries imported (on Windows from
# an import library of the SDK's entry list, so any UlvexSDK.dll serves), and
# on Windows the DLL entry point, the version resource and an MSVC import
# library. Installs the library (in the CMake package), its header, its .def
# and its pkg-config file.
function(kov_add_driver_library name)
    cmake_parse_arguments(D "" "OBJECTS;DEF;HEADER;DESCRIPTION" "" ${ARGN})
    foreach(arg OBJECTS DEF HEADER DESCRIPTION)
        if(NOT D_${arg})
            message(FATAL_ERROR "kov_add_driver_library(${name}): ${arg} is missing")
        endif()
    endforeach()
    get_filename_component(def_file ${D_DEF} ABSOLUTE)
    get_filename_component(header ${D_HEADER} ABSOLUTE)
    get_filename_component(header_dir ${header} DIRECTORY)

    # Linking the object library brings its objects and what they need
    # (the backplane, for one) into the shared library.
    add_library(${name} SHARED)
    target_include_directories(${name} INTERFACE
        $<BUILD_INTERFACE:${header_dir}>
        $<BUILD_INTERFACE:${PROJECT_SOURCE_DIR}/backplane/include>
        $<INSTALL_INTERFACE:include>)
    target_link_libraries(${name} PRIVATE ${D_OBJECTS} kov_sdk kov_warnings kov_driver_flags)
    kov_export_from_def(${name} ${def_file})
    if(WIN32)
        set_target_properties(${name} PROPERTIES PREFIX "")
        target_sources(${name} PRIVATE ${PROJECT_SOURCE_DIR}/backplane/dll_entry.cpp)
        kov_add_version_resource(${name} "${D_DESCRIPTION}")
        kov_msvc_import_library(${name} ${def_file})
    else()
        # Installed beside it, the simulated SDK is found without a library path.
        set_target_properties(${name} PROPERTIES INSTALL_RPATH "$ORIGIN")
    endif()

    # The checks of the built libraries go through every driver made here.
    set_property(GLOBAL APPEND PROPERTY KOV_DRIVER_LIBRARIES ${name})
    set_property(TARGET ${name} PROPERTY KOV_PUBLIC_HEADER ${header})

    kov_install_library(${name})
    install(FILES ${header} DESTINATION include)
    install(FILES ${def_file} DESTINATION lib)
    kov_install_pkg_config(${name} "${D_DESCRIPTION}")
endfunction()
