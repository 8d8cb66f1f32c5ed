# Exchanging the polarisation and theta levels of a spherical measurement, at
# two sizes, to show how the time grows with the number of curves.
qv_add_bench(bench_xyzarray_transpose SOURCES ${CMAKE_CURRENT_SOURCE_DIR}/bench_xyzarray_transpose.cpp
             LIBS XYZArray)
