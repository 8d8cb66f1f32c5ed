# Reopening the 310 MB data file in one process against numpy.fromfile of the
# same bytes (bench/numpy_fromfile.py, when python3-numpy is installed).
qv_add_bench(bench_datafile_reload SOURCES ${CMAKE_CURRENT_SOURCE_DIR}/bench_datafile_reload.cpp
             LIBS DataFile)
if(TARGET bench_datafile_reload)
  target_compile_definitions(bench_datafile_reload
                             PRIVATE QV_BENCH_SOURCE_DIR="${CMAKE_CURRENT_SOURCE_DIR}")
endif()
