# The game's rules as the tests' copy, tests/data/dialogue.json, has them: the
# files the build writes that state them (the desktop entry, the metadata)
# take them from here, so that a rule changes in the copy alone.
include_guard(GLOBAL)

set(GUESSING_GAME_DIALOGUE_FILE ${PROJECT_SOURCE_DIR}/tests/data/dialogue.json)
set_property(DIRECTORY ${PROJECT_SOURCE_DIR} APPEND PROPERTY CMAKE_CONFIGURE_DEPENDS ${GUESSING_GAME_DIALOGUE_FILE})
file(READ ${GUESSING_GAME_DIALOGUE_FILE} guessing_game_dialogue)
string(JSON GUESSING_GAME_LOWEST_NUMBER GET "${guessing_game_dialogue}" rules lowest_number)
string(JSON GUESSING_GAME_HIGHEST_NUMBER GET "${guessing_game_dialogue}" rules highest_number)
string(JSON GUESSING_GAME_WRONG_GUESSES GET "${guessing_game_dialogue}" rules wrong_guesses)
