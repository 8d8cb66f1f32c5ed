# The control core: Realign of a form holding 500 aligned controls.
qv_add_bench(bench_controls_realign SOURCES ${CMAKE_CURRENT_SOURCE_DIR}/bench_controls_realign.cpp
             LIBS gui)
