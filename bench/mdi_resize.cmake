# MDI: a resize step of a maximised frame holding eight page-control children.
qv_add_bench(bench_mdi_resize SOURCES ${CMAKE_CURRENT_SOURCE_DIR}/bench_mdi_resize.cpp LIBS gui)
