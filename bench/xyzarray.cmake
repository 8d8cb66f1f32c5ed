# Reading a spherical measurement through the binary array reader against
# one raw read of the same file.
qv_add_bench(bench_xyzarray_read SOURCES ${CMAKE_CURRENT_SOURCE_DIR}/bench_xyzarray_read.cpp
             LIBS XYZArray)
# Peak memory of the binary array reader on a record of 2,000,000 empty
# children against the file's size.
qv_add_bench(bench_xyzarray_memory SOURCES ${CMAKE_CURRENT_SOURCE_DIR}/bench_xyzarray_memory.cpp
             LIBS XYZArray)
