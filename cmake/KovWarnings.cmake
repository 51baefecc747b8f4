# Warning and sanitizer flags shared by every target of the project.
add_library(kov_warnings INTERFACE)
target_compile_options(kov_warnings INTERFACE
    -Wall -Wextra -Wconversion -Wsign-conversion -Wshadow -Wpedantic
    $<$<BOOL:${KOV_WERROR}>:-Werror>)

# The driver libraries run without the C++ runtime's heavier parts.
add_library(kov_driver_flags INTERFACE)
target_compile_options(kov_driver_flags INTERFACE
    $<$<COMPILE_LANGUAGE:CXX>:-fno-exceptions -fno-rtti>)

if(KOV_SANITIZE)
    set(kov_sanitizers -fsanitize=address,undefined -fno-sanitize-recover=all)
    if(CMAKE_CXX_COMPILER_ID STREQUAL "GNU")
        # GCC leaves this out of -fsanitize=undefined.
        list(APPEND kov_sanitizers -fsanitize=float-cast-overflow)
    endif()
    add_compile_options(${kov_sanitizers} -fno-omit-frame-pointer)
    add_link_options(${kov_sanitizers})
endif()

# Every target instrumented for data races: the drivers, the simulator and
# the tests that drive them from several threads.
if(KOV_TSAN)
    if(KOV_SANITIZE)
        message(FATAL_ERROR "KOV_TSAN and KOV_SANITIZE cannot be combined")
    endif()
    add_compile_options(-fsanitize=thread -fno-omit-frame-pointer)
    add_link_options(-fsanitize=thread)
endif()

# The fuzz build instruments every target for libFuzzer's coverage; only the
# fuzz target links the fuzzer's runtime.
if(KOV_FUZZ)
    if(NOT CMAKE_CXX_COMPILER_ID STREQUAL "Clang")
        message(FATAL_ERROR "KOV_FUZZ needs clang (libFuzzer): use the fuzz preset")
    endif()
    add_compile_options(-fsanitize=fuzzer-no-link)
endif()
