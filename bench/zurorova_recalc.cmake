# Recalculation of a 100,000-formula chain and a 100,000-row fan-in.
qv_add_bench(bench_zurorova_recalc SOURCES ${CMAKE_CURRENT_SOURCE_DIR}/bench_zurorova_recalc.cpp LIBS ZuroRova)
