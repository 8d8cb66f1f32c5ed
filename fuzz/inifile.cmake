# Ini files come from outside: settings a user or another program wrote.
qv_add_fuzzer(fuzz_inifile SOURCES ${CMAKE_CURRENT_SOURCE_DIR}/fuzz_inifile.cpp LIBS rtl)
