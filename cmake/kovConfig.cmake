# The kov package: find_package(kov CONFIG REQUIRED) gives
#   kov::kov_Varnel, kov::kov_Ostrin   the driver libraries
#   kov::UlvexSDK                      the simulated backplane's control API
#                                      (test programs on a PC only)
#   kov::kov_helpers                   the helper library, static
#   kov::kov_helpers_shared            the helper library, shared
# For a mingw-w64 cross build, use share/kov/toolchains/i686-w64-mingw32.cmake
# of the Windows install, with CMAKE_PREFIX_PATH naming the install.
include(${CMAKE_CURRENT_LIST_DIR}/kovTargets.cmake)
