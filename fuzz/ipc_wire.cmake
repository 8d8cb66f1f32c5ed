# Frames from other processes and atom files anybody of the user may write.
qv_add_fuzzer(fuzz_ipc_wire SOURCES ${CMAKE_CURRENT_SOURCE_DIR}/fuzz_ipc_wire.cpp LIBS gui)
