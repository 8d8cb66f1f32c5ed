# qvcalc [--locale en|de] [--size COLSxROWS]: drives a grid "Grid1" with
# formulas on from standard input (set, get, eval, recalc, spreadsheet, reset).
if(TARGET ZuroRova)
  add_executable(qvcalc ${CMAKE_CURRENT_LIST_DIR}/qvcalc.cpp)
  target_link_libraries(qvcalc PRIVATE ZuroRova)
endif()
if(TARGET qvcalc AND (QV_TESTS OR QV_FUZZ))
  add_test(NAME qvcalc_outputs COMMAND sh ${CMAKE_CURRENT_LIST_DIR}/qvcalc_check.sh $<TARGET_FILE:qvcalc>)
endif()
