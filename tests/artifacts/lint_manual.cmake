# Fails if groff has anything at all to say about the manual page.
execute_process(
  COMMAND groff -man -ww -z ${PAGE}
  RESULT_VARIABLE status
  ERROR_VARIABLE warnings)
if(NOT status EQUAL 0 OR NOT warnings STREQUAL "")
  message(FATAL_ERROR "groff on ${PAGE} (status ${status}):\n${warnings}")
endif()
