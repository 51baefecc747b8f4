# The kov package: find_package(kov CONFIG REQUIRED) gives
#   kov::kov_Varnel, kov::kov_Ostrin   the driver libraries
#   kov::UlvexSDK                      the simulated backplane's control API
#                                      (test programs on a PC only)
#   kov::kov_helpers                   the helper library, static
#   kov::kov_helpers_shared            the helper library, shared
# (pkg-config's modules have the same names.) For a mingw-w64 cross build,
# use share/kov/toolchains/i686-w64-mingw32.cmake of the Windows install,
# with CMAKE_PREFIX_PATH naming the install. An MSVC-style toolchain (MSVC,
# clang-cl) links the MSVC import libraries lib/<name>.lib, a MinGW one the
# .dll.a files; kov::kov_helpers, MinGW's archive, is for MinGW only.
include(${CMAKE_CURRENT_LIST_DIR}/kovTargets.cmake)

get_filename_component(_kov_prefix "${CMAKE_CURRENT_LIST_DIR}/../../.." ABSOLUTE)
if(EXISTS "${_kov_prefix}/lib/kov_Varnel.lib" AND (MSVC OR CMAKE_C_SIMULATE_ID STREQUAL "MSVC"
        OR CMAKE_CXX_SIMULATE_ID STREQUAL "MSVC"))
    # MSVC's linker and lld-link refuse MinGW's import libraries (their
    # objects are not SEH-safe): name the .lib of each DLL instead.
    foreach(_kov_target kov_Varnel kov_Ostrin kov_helpers_shared UlvexSDK)
        if(NOT TARGET kov::${_kov_target})
            continue()
        endif()
        string(REGEX REPLACE "_shared$" "" _kov_dll "${_kov_target}")
        set(_kov_lib "${_kov_prefix}/lib/${_kov_dll}.lib")
        get_target_property(_kov_configs kov::${_kov_target} IMPORTED_CONFIGURATIONS)
        foreach(_kov_config IN LISTS _kov_configs)
            set_property(TARGET kov::${_kov_target} PROPERTY IMPORTED_IMPLIB_${_kov_config}
                "${_kov_lib}")
        endforeach()
        set_property(TARGET kov::${_kov_target} PROPERTY IMPORTED_IMPLIB "${_kov_lib}")
    endforeach()
    unset(_kov_target)
    unset(_kov_dll)
    unset(_kov_lib)
    unset(_kov_configs)
    unset(_kov_config)
endif()
unset(_kov_prefix)
