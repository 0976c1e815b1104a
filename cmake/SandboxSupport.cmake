# GUESSING_GAME_SANDBOX: on by default where the game knows the target's
# system-call interface, off with a message elsewhere; asking for it there is
# an error, since the filter would kill the game at its first call.
include(CheckCXXSourceCompiles)
include(ConfigureChoice)

set(CMAKE_REQUIRED_INCLUDES ${CMAKE_CURRENT_LIST_DIR}/../src/sandbox)
set(CMAKE_REQUIRED_FLAGS -std=c++20)
check_cxx_source_compiles(
  [[#include "sandbox_architecture.hpp"
    int main() { return static_cast<int>(guessing_game::auditArchitecture == 0); }]]
  GUESSING_GAME_SANDBOX_ARCHITECTURE_KNOWN)
unset(CMAKE_REQUIRED_INCLUDES)
unset(CMAKE_REQUIRED_FLAGS)

if(NOT DEFINED GUESSING_GAME_SANDBOX)
  set(sandbox_left_to_configure TRUE)
endif()
set(sandbox_description "Confine the game to reading and writing its console with a seccomp filter")
if(GUESSING_GAME_SANDBOX_ARCHITECTURE_KNOWN)
  option(GUESSING_GAME_SANDBOX "${sandbox_description}" ON)
elseif(GUESSING_GAME_SANDBOX)
  message(FATAL_ERROR "The sandbox does not know the system-call interface of ${CMAKE_SYSTEM_PROCESSOR}: "
                      "set GUESSING_GAME_SANDBOX=OFF")
else()
  message(STATUS "The sandbox does not know the system-call interface of ${CMAKE_SYSTEM_PROCESSOR}: "
                 "the game is built without it")
  option(GUESSING_GAME_SANDBOX "${sandbox_description}" OFF)
endif()
guessing_game_note_choice(GUESSING_GAME_SANDBOX "${sandbox_left_to_configure}")
