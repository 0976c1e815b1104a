# The tests' one copy of the game's texts and rules, tests/data/dialogue.json,
# written apart from the game's own so that a test fails until both agree. C
# and C++ tests read it as the header dialogue_copy.h, one string literal a
# text (DIALOGUE_*) and one number a rule (RULE_*), through the target
# guessing_game_dialogue_copy.
include_guard(GLOBAL)

set(GUESSING_GAME_DIALOGUE_FILE ${PROJECT_SOURCE_DIR}/tests/data/dialogue.json)
set_property(DIRECTORY ${PROJECT_SOURCE_DIR} APPEND PROPERTY CMAKE_CONFIGURE_DEPENDS ${GUESSING_GAME_DIALOGUE_FILE})
file(READ ${GUESSING_GAME_DIALOGUE_FILE} guessing_game_dialogue)

# `text` as a C string literal.
function(guessing_game_string_literal text output)
  string(REPLACE "\\" "\\\\" text "${text}")
  string(REPLACE "\"" "\\\"" text "${text}")
  string(REPLACE "\n" "\\n" text "${text}")
  set(${output} "\"${text}\"" PARENT_SCOPE)
endfunction()

string(JSON text_count LENGTH "${guessing_game_dialogue}" texts)
math(EXPR last_text "${text_count} - 1")
guessing_game_string_literal("${GUESSING_GAME_DIALOGUE_FILE}" dialogue_file)
set(dialogue_definitions "#define DIALOGUE_COPY_FILE ${dialogue_file}\n")
foreach(index RANGE ${last_text})
  string(JSON name MEMBER "${guessing_game_dialogue}" texts ${index})
  string(JSON text GET "${guessing_game_dialogue}" texts ${name})
  string(TOUPPER "${name}" name)
  guessing_game_string_literal("${text}" text)
  string(APPEND dialogue_definitions "#define DIALOGUE_${name} ${text}\n")
endforeach()
string(JSON rule_count LENGTH "${guessing_game_dialogue}" rules)
math(EXPR last_rule "${rule_count} - 1")
foreach(index RANGE ${last_rule})
  string(JSON name MEMBER "${guessing_game_dialogue}" rules ${index})
  string(JSON value GET "${guessing_game_dialogue}" rules ${name})
  string(TOUPPER "${name}" name)
  string(APPEND dialogue_definitions "#define RULE_${name} ${value}\n")
endforeach()
set(guessing_game_dialogue_directory ${PROJECT_BINARY_DIR}/dialogue_copy)
file(CONFIGURE OUTPUT ${guessing_game_dialogue_directory}/dialogue_copy.h
     CONTENT "/* Made from tests/data/dialogue.json by cmake/TestDialogue.cmake. */\n#pragma once\n\n${dialogue_definitions}"
     @ONLY)
add_library(guessing_game_dialogue_copy INTERFACE)
target_include_directories(guessing_game_dialogue_copy INTERFACE ${guessing_game_dialogue_directory})
