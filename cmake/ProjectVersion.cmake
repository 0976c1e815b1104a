# The version lives in one place, the latest entry of debian/changelog, which
# the Debian package is built from; the build and the manual page take it
# from there.
file(STRINGS ${CMAKE_CURRENT_LIST_DIR}/../debian/changelog guessing_game_changelog_head LIMIT_COUNT 1)
if(NOT guessing_game_changelog_head MATCHES "^guessing-game \\(([0-9]+\\.[0-9]+\\.[0-9]+)[^)]*\\)")
  message(FATAL_ERROR "debian/changelog does not start with a guessing-game version: ${guessing_game_changelog_head}")
endif()
set(GUESSING_GAME_VERSION ${CMAKE_MATCH_1})
