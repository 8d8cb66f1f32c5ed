# The array's XML reader on whatever the parser makes of the bytes.
qv_add_fuzzer(fuzz_xyzarray_loadxml SOURCES ${CMAKE_CURRENT_SOURCE_DIR}/fuzz_xyzarray_loadxml.cpp
              LIBS XYZArray)
