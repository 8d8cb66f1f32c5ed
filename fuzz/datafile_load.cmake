# Data files come from outside: the binary container and the XML form.
qv_add_fuzzer(fuzz_datafile_load SOURCES ${CMAKE_CURRENT_SOURCE_DIR}/fuzz_datafile_load.cpp
              LIBS DataFile)
qv_add_fuzzer(fuzz_datafile_load_prmx
              SOURCES ${CMAKE_CURRENT_SOURCE_DIR}/fuzz_datafile_load_prmx.cpp LIBS DataFile)
