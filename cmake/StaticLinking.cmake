# GUESSING_GAME_STATIC: whether the game is linked as a static
# position-independent executable. Unless set, it is wherever the toolchain
# can link one: Debian's C library lacks rcrt1.o, the start file of a static
# PIE, on some architectures, where the game is linked as a dynamic PIE.
include(CheckCXXSourceCompiles)
include(ConfigureChoice)

set(CMAKE_REQUIRED_FLAGS -fPIE)
set(CMAKE_REQUIRED_LINK_OPTIONS -static-pie)
check_cxx_source_compiles(
  [[#include <string>
    int main(int argc, char**) { return static_cast<int>(std::to_string(argc).size()) - 1; }]]
  GUESSING_GAME_CAN_LINK_STATIC_PIE)
unset(CMAKE_REQUIRED_FLAGS)
unset(CMAKE_REQUIRED_LINK_OPTIONS)

if(NOT DEFINED GUESSING_GAME_STATIC)
  set(static_left_to_configure TRUE)
endif()
option(GUESSING_GAME_STATIC "Link the game statically, as a static position-independent executable"
       ${GUESSING_GAME_CAN_LINK_STATIC_PIE})
guessing_game_note_choice(GUESSING_GAME_STATIC "${static_left_to_configure}")
if(GUESSING_GAME_STATIC AND NOT GUESSING_GAME_CAN_LINK_STATIC_PIE)
  message(FATAL_ERROR "GUESSING_GAME_STATIC is ON, but the toolchain cannot link a static PIE "
                      "(GUESSING_GAME_CAN_LINK_STATIC_PIE): set it OFF or leave it unset")
endif()
if(NOT GUESSING_GAME_CAN_LINK_STATIC_PIE)
  message(STATUS "The toolchain cannot link a static PIE: the game is linked as a dynamic PIE")
endif()
