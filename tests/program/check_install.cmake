# Installs the build into a scratch prefix and checks that the game, its
# manual page and the desktop's files land in the configured directories,
# that the desktop entry starts the game installed there, and that the game
# plays.
file(REMOVE_RECURSE ${PREFIX})
execute_process(COMMAND ${CMAKE_COMMAND} --install ${BUILD_DIR} --prefix ${PREFIX} COMMAND_ERROR_IS_FATAL ANY
                OUTPUT_QUIET)
set(entry ${DATAROOTDIR}/applications/${DESKTOP_ID}.desktop)
foreach(file IN ITEMS ${BINDIR}/guessing-game ${MANDIR}/man6/guessing-game.6 ${entry}
                      ${DATAROOTDIR}/icons/hicolor/scalable/apps/${DESKTOP_ID}.svg
                      ${DATAROOTDIR}/metainfo/${DESKTOP_ID}.metainfo.xml)
  if(NOT EXISTS ${PREFIX}/${file})
    message(FATAL_ERROR "${file} was not installed under ${PREFIX}")
  endif()
endforeach()
file(STRINGS ${PREFIX}/${entry} exec REGEX "^Exec=")
string(FIND "${exec}" " ${PREFIX}/${BINDIR}/guessing-game " game_at)
if(game_at EQUAL -1)
  message(FATAL_ERROR "the installed entry does not start ${PREFIX}/${BINDIR}/guessing-game: ${exec}")
endif()
# Played where the build machine runs the game (PLAY), as the kernel test
# plays it elsewhere.
if(NOT PLAY)
  return()
endif()
file(WRITE ${PREFIX}/script "0 yes 1 yes 2 yes 3\n")
execute_process(
  COMMAND ${EMULATOR} ${PREFIX}/${BINDIR}/guessing-game
  INPUT_FILE ${PREFIX}/script
  OUTPUT_VARIABLE dialogue
  RESULT_VARIABLE status)
# It opens with the count of the wrong guesses allowed and ends with the last
# line, as the tests' copy of the dialogue has them.
file(READ ${DIALOGUE} texts)
string(JSON count_opening GET "${texts}" texts count_opening)
string(JSON count_closing GET "${texts}" texts count_closing)
string(JSON over GET "${texts}" texts over)
string(JSON wrong_guesses GET "${texts}" rules wrong_guesses)
set(opening "${count_opening}${wrong_guesses}${count_closing}")
string(FIND "${dialogue}" "${opening}" opening_at)
string(FIND "${dialogue}" "${over}" over_at REVERSE)
string(LENGTH "${dialogue}" dialogue_length)
string(LENGTH "${over}" over_length)
math(EXPR over_expected_at "${dialogue_length} - ${over_length}")
if(NOT status EQUAL 0)
  message(FATAL_ERROR "the installed game exited with status ${status}:\n${dialogue}")
elseif(NOT opening_at EQUAL 0)
  message(FATAL_ERROR "the installed game does not open with \"${opening}\" as ${DIALOGUE} has it:\n${dialogue}")
elseif(NOT over_at EQUAL over_expected_at)
  message(FATAL_ERROR "the installed game does not end with \"${over}\" as ${DIALOGUE} has it:\n${dialogue}")
endif()
