# The device-shape file, then the inset paint.
qv_add_fuzzer(fuzz_shape_file SOURCES ${CMAKE_CURRENT_SOURCE_DIR}/fuzz_shape_file.cpp LIBS Graph)
if(TEST fuzz_replay_fuzz_shape_file)
  set_tests_properties(fuzz_replay_fuzz_shape_file PROPERTIES ENVIRONMENT
                       "QT_QPA_PLATFORM=offscreen")
endif()
