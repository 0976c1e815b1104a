# AppStream's releases, one a version of debian/changelog, newest first, each
# dated by the day of the entry that first gave its version.
file(STRINGS ${guessing_game_changelog} guessing_game_changelog_lines REGEX "^(guessing-game \\(| -- )")
set(guessing_game_release_versions)
foreach(line IN LISTS guessing_game_changelog_lines)
  if(line MATCHES "^guessing-game \\(([0-9]+\\.[0-9]+\\.[0-9]+)[^)]*\\)")
    set(version ${CMAKE_MATCH_1})
  elseif(line MATCHES "^ -- .*>  (.+)$")
    execute_process(
      COMMAND date --utc --date=${CMAKE_MATCH_1} +%Y-%m-%d
      OUTPUT_VARIABLE date
      OUTPUT_STRIP_TRAILING_WHITESPACE COMMAND_ERROR_IS_FATAL ANY)
    if(NOT version IN_LIST guessing_game_release_versions)
      list(APPEND guessing_game_release_versions ${version})
    endif()
    set(guessing_game_release_date_${version} ${date})
  endif()
endforeach()
set(GUESSING_GAME_APPSTREAM_RELEASES)
foreach(version IN LISTS guessing_game_release_versions)
  string(APPEND GUESSING_GAME_APPSTREAM_RELEASES
         "    <release version=\"${version}\" date=\"${guessing_game_release_date_${version}}\"/>\n")
endforeach()
string(STRIP "${GUESSING_GAME_APPSTREAM_RELEASES}" GUESSING_GAME_APPSTREAM_RELEASES)
