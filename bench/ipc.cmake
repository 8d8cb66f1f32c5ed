# Across processes: a post to another process's window and a lookup among
# five peers.
qv_add_bench(bench_ipc SOURCES ${CMAKE_CURRENT_SOURCE_DIR}/bench_ipc.cpp LIBS gui)
