# Reading a spherical measurement through the binary array reader against
# one raw read of the same file.
qv_add_bench(bench_xyzarray_read SOURCES ${CMAKE_CURRENT_SOURCE_DIR}/bench_xyzarray_read.cpp
             LIBS XYZArray)
