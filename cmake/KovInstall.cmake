# What an application developer gets from `cmake --install` and the release
# archives: the libraries, headers, export lists and import libraries, the
# CMake package `kov` (find_package(kov CONFIG)), a pkg-config file per
# library, kovctl, the Python wheel and the .NET assembly, the toolchain
# file, the guides and the licence.
#
# Each folder installs what it owns next to its target (kov_install_library,
# kov_install_pkg_config, install(FILES ...)); kov_install_package() at the
# end of the top-level CMakeLists.txt adds the package files and CPack. A
# file added to the install belongs in tests/packaging/layouts/ as well: the
# install and the archives are checked against those lists.
#
# Layout: include/ headers; lib/ libraries, .def, import libraries,
# cmake/kov/, pkgconfig/, .debug/ (Linux: the libraries' debug files);
# bin/ drivers' DLLs (Windows) and kovctl (with kovctl-sim.cmd on Windows);
# simulator/ the simulated UlvexSDK.dll (Windows), never beside the drivers;
# proxy/ the trace proxy of the platform SDK and its tool, never beside them
# either; share/kov/python/ the wheel, share/kov/dotnet/ the assembly and
# its sources, share/kov/toolchains/ the mingw-w64 toolchain file;
# share/doc/kov/ the README, LICENSE and docs/.

# A sanitizer build's libraries need the sanitizer run-times: refuse to
# install them (and so to package them) before anything is copied.
if(KOV_SANITIZE)
    install(CODE "message(FATAL_ERROR \"This build uses the sanitizers (KOV_SANITIZE): \
its libraries need their run-times and are not for installing. Install the \
linux-release preset instead: cmake --preset linux-release && cmake --build \
--preset linux-release && cmake --install build/linux-release --prefix DIR\")")
endif()

set(KOV_SIMULATOR_RUNTIME_DIR bin)
if(WIN32)
    # Windows looks in a program's own folder first: a simulator there would
    # bind the drivers to it on the controller too.
    set(KOV_SIMULATOR_RUNTIME_DIR simulator)
endif()

# Release libraries carry their debug information apart: built with it,
# installed stripped, with lib/.debug/<file>.debug (where gdb looks for
# the file a library's debug link names).
if(NOT WIN32)
    add_compile_options($<$<CONFIG:Release>:-g>)
    find_program(KOV_OBJCOPY NAMES objcopy ${CMAKE_OBJCOPY} REQUIRED)
endif()

# Installs a library target into the CMake package as kov::<target>.
# On Linux a shared library gets the versioned name libX.so.1 (its SONAME)
# with the usual links, unless FIXED_NAME keeps the plain name a contract
# asks for; release ones are installed stripped with their debug file.
function(kov_install_library target)
    cmake_parse_arguments(I "FIXED_NAME" "RUNTIME_DESTINATION" "" ${ARGN})
    if(NOT I_RUNTIME_DESTINATION)
        set(I_RUNTIME_DESTINATION bin)
    endif()
    get_target_property(type ${target} TYPE)
    if(type STREQUAL "SHARED_LIBRARY" AND NOT WIN32 AND NOT I_FIXED_NAME)
        string(REGEX MATCH "^[0-9]+" major "${PROJECT_VERSION}")
        set_target_properties(${target} PROPERTIES VERSION ${PROJECT_VERSION} SOVERSION ${major})
    endif()
    install(TARGETS ${target} EXPORT kovTargets
        RUNTIME DESTINATION ${I_RUNTIME_DESTINATION}
        LIBRARY DESTINATION lib
        ARCHIVE DESTINATION lib
        INCLUDES DESTINATION include)
    if(type STREQUAL "SHARED_LIBRARY" AND NOT WIN32)
        install(CODE "
            if(\"\${CMAKE_INSTALL_CONFIG_NAME}\" STREQUAL \"Release\")
                set(lib \"\$ENV{DESTDIR}\${CMAKE_INSTALL_PREFIX}/lib\")
                set(name \"$<TARGET_FILE_NAME:${target}>\")
                file(MAKE_DIRECTORY \"\${lib}/.debug\")
                execute_process(COMMAND \"${KOV_OBJCOPY}\" --only-keep-debug
                    \"\${lib}/\${name}\" \"\${lib}/.debug/\${name}.debug\" COMMAND_ERROR_IS_FATAL ANY)
                execute_process(COMMAND \"${KOV_OBJCOPY}\" --strip-unneeded
                    \"--add-gnu-debuglink=\${lib}/.debug/\${name}.debug\" \"\${lib}/\${name}\"
                    COMMAND_ERROR_IS_FATAL ANY)
            endif()")
    endif()
endfunction()

# kov_install_pkg_config(<module> <description> [LIBRARY <file base>]
#                        [ARCHIVE <file name>])
# Installs lib/pkgconfig/<module>.pc: the include folder and -l<file base>
# (default: the module's name), or with ARCHIVE that static archive by its
# file name (-l:<file name>), so that a module's name says static or shared
# as the CMake package's target of the same name does. Relocatable: the
# prefix is found from the file's own place. On Linux it names the library
# folder as the program's run path, so programs start without
# LD_LIBRARY_PATH.
function(kov_install_pkg_config module description)
    cmake_parse_arguments(P "" "LIBRARY;ARCHIVE" "" ${ARGN})
    if(NOT P_LIBRARY)
        set(P_LIBRARY ${module})
    endif()
    set(run_path "")
    if(NOT WIN32)
        set(run_path " -Wl,-rpath,\${libdir}")
    endif()
    if(P_ARCHIVE)
        set(P_LIBRARY :${P_ARCHIVE})
        set(run_path "")
    endif()
    set(pc ${CMAKE_BINARY_DIR}/pkgconfig/${module}.pc)
    file(CONFIGURE OUTPUT ${pc} CONTENT "prefix=\${pcfiledir}/../..
includedir=\${prefix}/include
libdir=\${prefix}/lib

Name: ${module}
Description: ${description}
Version: ${PROJECT_VERSION}
Cflags: -I\${includedir}
Libs: -L\${libdir}${run_path} -l${P_LIBRARY}
" @ONLY)
    install(FILES ${pc} DESTINATION lib/pkgconfig)
endfunction()

# The CMake package, the toolchain file, the guides and the archives.
function(kov_install_package)
    include(CMakePackageConfigHelpers)
    set(dir lib/cmake/kov)
    install(EXPORT kovTargets NAMESPACE kov:: DESTINATION ${dir})
    write_basic_package_version_file(${CMAKE_BINARY_DIR}/kovConfigVersion.cmake
        VERSION ${PROJECT_VERSION} COMPATIBILITY SameMajorVersion)
    install(FILES ${PROJECT_SOURCE_DIR}/cmake/kovConfig.cmake
        ${CMAKE_BINARY_DIR}/kovConfigVersion.cmake DESTINATION ${dir})
    install(FILES ${PROJECT_SOURCE_DIR}/cmake/toolchains/i686-w64-mingw32.cmake
        DESTINATION share/kov/toolchains)
    # The README with its docs/ folder as in the repository, so that its
    # links and the guides' own links hold where they are installed.
    install(FILES ${PROJECT_SOURCE_DIR}/README.md ${PROJECT_SOURCE_DIR}/LICENSE
        DESTINATION share/doc/kov)
    install(DIRECTORY ${PROJECT_SOURCE_DIR}/docs/ DESTINATION share/doc/kov/docs
        FILES_MATCHING PATTERN "*.md" PATTERN "*.png")

    set(CPACK_PACKAGE_NAME kov)
    set(CPACK_PACKAGE_VENDOR "kov drivers")
    set(CPACK_PACKAGE_VERSION ${PROJECT_VERSION})
    set(CPACK_PACKAGE_DESCRIPTION_SUMMARY "Driver libraries of the PWM and encoder modules")
    set(CPACK_RESOURCE_FILE_LICENSE ${PROJECT_SOURCE_DIR}/LICENSE)
    if(WIN32)
        set(CPACK_GENERATOR ZIP)
        set(CPACK_SYSTEM_NAME win32)
    else()
        set(CPACK_GENERATOR TGZ)
        set(CPACK_SYSTEM_NAME linux-${CMAKE_SYSTEM_PROCESSOR})
    endif()
    set(CPACK_PACKAGE_FILE_NAME kov-${PROJECT_VERSION}-${CPACK_SYSTEM_NAME})
    set(CPACK_PACKAGE_DIRECTORY ${CMAKE_BINARY_DIR}/packages)
    include(CPack)
endfunction()
