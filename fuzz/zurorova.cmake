# The grid's formula engine and its value layer: formula text and typed text
# arrive from the user, grid files and the clipboard.
qv_add_fuzzer(fuzz_zurorova_formula SOURCES ${CMAKE_CURRENT_SOURCE_DIR}/fuzz_zurorova_formula.cpp
              LIBS ZuroRova)
qv_add_fuzzer(fuzz_zurorova_values SOURCES ${CMAKE_CURRENT_SOURCE_DIR}/fuzz_zurorova_values.cpp
              LIBS ZuroRova)
