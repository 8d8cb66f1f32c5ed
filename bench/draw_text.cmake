# Formatted text: a full-screen paint of cells drawn with DrawText, and
# measuring wrapped text.
qv_add_bench(bench_draw_text SOURCES ${CMAKE_CURRENT_SOURCE_DIR}/bench_draw_text.cpp LIBS gui)
