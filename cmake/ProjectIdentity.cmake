# Who publishes the game, and the names the desktop and the software centres
# know it by, live in one place, identity.json; the desktop's files take them
# from here, and a test holds debian/ and the README to them.
set(guessing_game_identity_file ${CMAKE_CURRENT_LIST_DIR}/../identity.json)
set_property(DIRECTORY APPEND PROPERTY CMAKE_CONFIGURE_DEPENDS ${guessing_game_identity_file})
file(READ ${guessing_game_identity_file} guessing_game_identity)
string(JSON GUESSING_GAME_DESKTOP_ID GET "${guessing_game_identity}" component_id)
string(JSON GUESSING_GAME_NAME GET "${guessing_game_identity}" name)
string(JSON GUESSING_GAME_HOMEPAGE GET "${guessing_game_identity}" homepage)
string(JSON GUESSING_GAME_DEVELOPER_ID GET "${guessing_game_identity}" developer id)
string(JSON GUESSING_GAME_DEVELOPER_NAME GET "${guessing_game_identity}" developer name)
