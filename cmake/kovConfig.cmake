# The kov package: find_package(kov CONFIG REQUIRED) gives
#   kov::kov_Varnel, kov::kov_Ostrin     the driver libraries
#   kov::UlvexSDK                         the simulated backplane (PC only)
#   kov::kov_helpers, kov::kov_helpers_shared   the helper library, static
#                                         and shared
# For a mingw-w64 cross build, use share/kov/toolchains/i686-w64-mingw32.cmake
# of this install with CMAKE_PREFIX_PATH naming the install.
include(${CMAKE_CURRENT_LIST_DIR}/kovTargets.cmake)

# MSVC links the MSVC import libraries (X.lib) instead of MinGW's
# (libX.dll.a), and the DLL of the helpers (the static archive is MinGW's).
if(MSVC)
    foreach(target kov_Varnel kov_Ostrin kov_helpers_shared UlvexSDK)
        get_target_property(configs kov::${target} IMPORTED_CONFIGURATIONS)
        foreach(config IN LISTS configs)
            get_target_property(implib kov::${target} IMPORTED_IMPLIB_${config})
            string(REGEX REPLACE "/lib([^/]+)\\.dll\\.a$" "/\\1.lib" implib "${implib}")
            set_property(TARGET kov::${target} PROPERTY IMPORTED_IMPLIB_${config} "${implib}")
        endforeach()
    endforeach()
endif()
