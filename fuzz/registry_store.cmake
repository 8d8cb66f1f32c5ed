# The registry's store is a file in the user's folder that any program or
# person may have written.
qv_add_fuzzer(fuzz_registry_store SOURCES ${CMAKE_CURRENT_SOURCE_DIR}/fuzz_registry_store.cpp LIBS rtl)
