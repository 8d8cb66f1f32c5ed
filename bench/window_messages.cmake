# The window layer: posted messages dispatched, a full-screen paint of a cell
# grid, and the cross-thread send round trip.
qv_add_bench(bench_window_messages SOURCES ${CMAKE_CURRENT_SOURCE_DIR}/bench_window_messages.cpp
             LIBS gui)
