# Plays the game that the install test installed under PREFIX and compares
# how it went with EXPECTED: which file played, its status and all it said.
# What it is given is the same to it whatever its secret: a number below the
# lowest and one above the highest of the tests' copy of the rules
# (DIALOGUE), which cost nothing, a word that is no number, and the end of
# its input.

# A script has no policies of its own: @PREFIX@ would be read as a variable.
cmake_minimum_required(VERSION 3.25)
file(READ ${DIALOGUE} dialogue_copy)
string(JSON lowest GET "${dialogue_copy}" rules lowest_number)
string(JSON highest GET "${dialogue_copy}" rules highest_number)
math(EXPR below "${lowest} - 1")
math(EXPR above "${highest} + 1")
set(script "${below} ${above} guess")
file(WRITE ${MADE}/script "${script}\n")

set(game ${PREFIX}/${BINDIR}/guessing-game)
execute_process(
  COMMAND ${EMULATOR} ${game}
  INPUT_FILE ${MADE}/script
  OUTPUT_VARIABLE dialogue
  ERROR_VARIABLE dialogue
  RESULT_VARIABLE status)
file(RELATIVE_PATH played ${PREFIX} ${game})
string(REGEX REPLACE "^${BINDIR}/" "@BINDIR@/" played "${played}")
file(WRITE ${MADE}/played.txt "${played}, given \"${script}\", exited with status ${status} saying:\n${dialogue}")
execute_process(COMMAND ${PYTHON} ${COMPARE} ${EXPECTED} ${MADE}/played.txt RESULT_VARIABLE compared)
if(NOT compared EQUAL 0)
  message(FATAL_ERROR "the installed game did not play as ${EXPECTED} has it")
endif()
