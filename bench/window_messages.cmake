# The window layer: posted messages dispatched, full-screen paints of a cell
# grid (labels by TextOut and by DrawText), measuring wrapped text, and the
# cross-thread send round trip.
qv_add_bench(bench_window_messages SOURCES ${CMAKE_CURRENT_SOURCE_DIR}/bench_window_messages.cpp
             LIBS gui)
