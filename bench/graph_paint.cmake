# Plotting and painting large graphs into an 800 x 600 bitmap.
qv_add_bench(bench_graph_paint SOURCES ${CMAKE_CURRENT_SOURCE_DIR}/bench_graph_paint.cpp
             LIBS Graph)
