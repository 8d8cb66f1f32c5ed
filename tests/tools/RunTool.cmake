# cmake -D STATUS=N [-D SAVE=FILE] -P RunTool.cmake PROGRAM [ARGS...]: runs the
# program, echoes what it printed (standard output, then standard error),
# keeps its standard output in FILE when SAVE is given, and prints
# "wrong exit status" unless the program exits with status N.
# The program and its arguments follow the script's own path, the argument
# after -P.
set(command)
set(start 0)
math(EXPR last "${CMAKE_ARGC} - 1")
foreach(i RANGE ${last})
  if(start GREATER 0 AND i GREATER_EQUAL start)
    list(APPEND command "${CMAKE_ARGV${i}}")
  elseif(start EQUAL 0 AND "${CMAKE_ARGV${i}}" STREQUAL "-P")
    math(EXPR start "${i} + 2")
  endif()
endforeach()
if("${command}" STREQUAL "")
  message(FATAL_ERROR "wrong exit status: no program given")
endif()
execute_process(COMMAND ${command} RESULT_VARIABLE status OUTPUT_VARIABLE out ERROR_VARIABLE err)
if(SAVE)
  file(WRITE "${SAVE}" "${out}")
endif()
message("${out}${err}")
if(NOT "${status}" STREQUAL "${STATUS}")
  message(FATAL_ERROR "wrong exit status: ${status}, expected ${STATUS}")
endif()
