# The 3-D, polar and colour-map painters, and dashed traces far from their
# scale, into an 800 x 600 bitmap.
qv_add_bench(bench_graph_views SOURCES ${CMAKE_CURRENT_SOURCE_DIR}/bench_graph_views.cpp
             LIBS Graph)
