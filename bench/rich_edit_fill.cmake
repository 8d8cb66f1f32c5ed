# The rich edit: a parameters page of 200 styled lines.
qv_add_bench(bench_rich_edit_fill SOURCES ${CMAKE_CURRENT_SOURCE_DIR}/bench_rich_edit_fill.cpp
             LIBS gui)
