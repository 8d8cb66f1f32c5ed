# The graph's settings stream and its nested readers, then painting.
qv_add_fuzzer(fuzz_graph_settings SOURCES ${CMAKE_CURRENT_SOURCE_DIR}/fuzz_graph_settings.cpp
              LIBS Graph)
if(TEST fuzz_replay_fuzz_graph_settings)
  set_tests_properties(fuzz_replay_fuzz_graph_settings PROPERTIES ENVIRONMENT
                       "QT_QPA_PLATFORM=offscreen")
endif()
