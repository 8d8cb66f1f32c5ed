# An array record, plotted and painted as every graph type.
qv_add_fuzzer(fuzz_graph_array_paint SOURCES ${CMAKE_CURRENT_SOURCE_DIR}/fuzz_graph_array_paint.cpp
              LIBS Graph)
if(TEST fuzz_replay_fuzz_graph_array_paint)
  set_tests_properties(fuzz_replay_fuzz_graph_array_paint PROPERTIES ENVIRONMENT
                       "QT_QPA_PLATFORM=offscreen")
endif()
