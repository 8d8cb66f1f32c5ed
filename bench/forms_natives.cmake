# Forms of native controls: a form of 100 natives built, shown, painted and
# destroyed; one typed character from raw input to OnChange.
qv_add_bench(bench_forms_natives SOURCES ${CMAKE_CURRENT_SOURCE_DIR}/bench_forms_natives.cpp
             LIBS gui)
