# Peak memory and load time of the data-file readers on hostile inputs that
# the benchmark generates itself.
qv_add_bench(bench_reader_limits SOURCES ${CMAKE_CURRENT_SOURCE_DIR}/bench_reader_limits.cpp
             LIBS DataFile)
