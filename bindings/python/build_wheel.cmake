# cmake -DSTAGE=<staged sources> -DPYTHON=<interpreter> -DPLATFORM=<tag>
#       -DOUT=<folder> [-DOBJCOPY=<objcopy>] -P build_wheel.cmake
# Builds the wheel from the staged copy of the package (setup.py and
# kov/ with its libraries, include/ with the headers), offline with the
# interpreter's setuptools and wheel. With OBJCOPY, the Linux libraries
# (kov/*.so.1, kov/simulated_sdk/*.so) are first stripped, as installed ones
# are, and lose the build's run path, which names folders of the build
# machine (the package's loader finds each library itself). What setup.py
# prints is shown only when it fails.
if(OBJCOPY)
    file(GLOB libraries "${STAGE}/kov/*.so.1" "${STAGE}/kov/simulated_sdk/*.so")
    foreach(file IN LISTS libraries)
        file(RPATH_REMOVE FILE "${file}")
        execute_process(COMMAND "${OBJCOPY}" --strip-unneeded "${file}" COMMAND_ERROR_IS_FATAL ANY)
    endforeach()
endif()
set(ENV{KOV_INCLUDE_DIR} "${STAGE}/include")
set(ENV{PYTHONWARNINGS} ignore)
execute_process(COMMAND "${PYTHON}" setup.py -q bdist_wheel --plat-name "${PLATFORM}" -d "${OUT}"
    WORKING_DIRECTORY "${STAGE}" OUTPUT_VARIABLE output ERROR_VARIABLE output
    RESULT_VARIABLE result)
if(NOT result EQUAL 0)
    message(FATAL_ERROR "setup.py bdist_wheel failed (${result}):\n${output}")
endif()
