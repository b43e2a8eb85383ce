# cmake -DKORVEL=<program> -DOUTPUT=<folder> -P Completions.cmake: the
# completion scripts that the program prints for bash, zsh and fish.
foreach(shell bash zsh fish)
  set(file ${OUTPUT}/korvel.${shell})
  execute_process(COMMAND ${KORVEL} completion ${shell} OUTPUT_FILE ${file} RESULT_VARIABLE status)
  if(NOT status EQUAL 0)
    file(REMOVE ${file})
    message(FATAL_ERROR "${KORVEL} completion ${shell} failed: ${status}")
  endif()
endforeach()
