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
if(NOT exec MATCHES " \"${PREFIX}/${BINDIR}/guessing-game\"$")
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
if(NOT status EQUAL 0 OR NOT dialogue MATCHES "^You have 3 left\n.*Game over!\n$")
  message(FATAL_ERROR "the installed game did not play (status ${status}):\n${dialogue}")
endif()
