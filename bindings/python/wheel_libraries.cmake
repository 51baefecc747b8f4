# cmake -DPACKAGE=<staged kov folder> -DOBJCOPY=<objcopy> -P wheel_libraries.cmake
# The Linux libraries as the wheel carries them (kov/*.so.1 and
# kov/simulated_sdk/*.so): stripped, as installed ones are, and without the
# build's run path, which names folders of the build machine (the
# package's loader finds each library itself).
file(GLOB libraries "${PACKAGE}/*.so.1" "${PACKAGE}/simulated_sdk/*.so")
foreach(file IN LISTS libraries)
    file(RPATH_REMOVE FILE "${file}")
    execute_process(COMMAND "${OBJCOPY}" --strip-unneeded "${file}" COMMAND_ERROR_IS_FATAL ANY)
endforeach()
