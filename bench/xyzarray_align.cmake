# Resampling every curve of a spherical measurement onto a shifted phi axis,
# at two sizes, to show how the time grows with the number of curves.
qv_add_bench(bench_xyzarray_align SOURCES ${CMAKE_CURRENT_SOURCE_DIR}/bench_xyzarray_align.cpp
             LIBS XYZArray)
