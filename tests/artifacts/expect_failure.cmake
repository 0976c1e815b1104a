# cmake -DCOMMAND=PROGRAM;ARGUMENT... -DMESSAGE=REGEX -P expect_failure.cmake
# For a check given a faulty file: it must fail, and say why in words that
# match REGEX. CTest alone holds a test either to its output or to its
# status, and a check that prints the fault but exits 0 passes a build.
execute_process(COMMAND ${COMMAND} RESULT_VARIABLE status OUTPUT_VARIABLE output ERROR_VARIABLE output)
message("${output}")
if(status EQUAL 0)
  message(FATAL_ERROR "The check passed a faulty file")
endif()
if(NOT output MATCHES "${MESSAGE}")
  message(FATAL_ERROR "The check failed (${status}), but did not say '${MESSAGE}'")
endif()
