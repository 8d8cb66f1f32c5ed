# Loading a data file (container, parameter block, array) against one raw
# read of the same file.
qv_add_bench(bench_datafile_load SOURCES ${CMAKE_CURRENT_SOURCE_DIR}/bench_datafile_load.cpp
             LIBS DataFile)
