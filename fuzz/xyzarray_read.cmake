# The binary array reader: records of the data files come from outside.
qv_add_fuzzer(fuzz_xyzarray_read SOURCES ${CMAKE_CURRENT_SOURCE_DIR}/fuzz_xyzarray_read.cpp
              LIBS XYZArray)
