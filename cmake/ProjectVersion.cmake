# The version lives in one place, the latest entry of debian/changelog, which
# the Debian package is built from; the build and the manual page take it
# from there.
set(guessing_game_changelog ${CMAKE_CURRENT_LIST_DIR}/../debian/changelog)
set_property(DIRECTORY APPEND PROPERTY CMAKE_CONFIGURE_DEPENDS ${guessing_game_changelog})
file(STRINGS ${guessing_game_changelog} guessing_game_changelog_head LIMIT_COUNT 1)
if(NOT guessing_game_changelog_head MATCHES "^guessing-game \\(([0-9]+\\.[0-9]+\\.[0-9]+)[^)]*\\)")
  message(FATAL_ERROR "debian/changelog does not start with a guessing-game version: ${guessing_game_changelog_head}")
endif()
set(GUESSING_GAME_VERSION ${CMAKE_MATCH_1})

# The manual's date is that entry's too: the day of its trailer line's
# time, which the package build's SOURCE_DATE_EPOCH is, in UTC.
file(STRINGS ${guessing_game_changelog} guessing_game_changelog_trailer REGEX "^ -- " LIMIT_COUNT 1)
if(NOT guessing_game_changelog_trailer MATCHES "^ -- .*>  (.+)$")
  message(FATAL_ERROR "debian/changelog's latest entry has no trailer line with a date")
endif()
execute_process(
  COMMAND date --utc --date=${CMAKE_MATCH_1} +%Y-%m-%d
  OUTPUT_VARIABLE GUESSING_GAME_DATE
  OUTPUT_STRIP_TRAILING_WHITESPACE COMMAND_ERROR_IS_FATAL ANY)
