# The game's rules as its source has them, src/logic/game.hpp: the files the
# build writes that state them (the desktop entry, the metadata, the
# project's description) take them from there, so that a rule changes in
# the game's source alone.
include_guard(GLOBAL)

set(guessing_game_rules_header ${CMAKE_CURRENT_LIST_DIR}/../src/logic/game.hpp)
set_property(DIRECTORY APPEND PROPERTY CMAKE_CONFIGURE_DEPENDS ${guessing_game_rules_header})
file(READ ${guessing_game_rules_header} guessing_game_rules)
set(guessing_game_rule_constants lowestNumber highestNumber allowedWrongGuesses)
set(guessing_game_rule_variables LOWEST_NUMBER HIGHEST_NUMBER WRONG_GUESSES)
foreach(constant variable IN ZIP_LISTS guessing_game_rule_constants guessing_game_rule_variables)
  if(NOT guessing_game_rules MATCHES "inline constexpr int ${constant} = (-?[0-9]+);")
    message(FATAL_ERROR "src/logic/game.hpp declares no `inline constexpr int ${constant} = ...;`")
  endif()
  set(GUESSING_GAME_${variable} ${CMAKE_MATCH_1})
endforeach()
