# GUESSING_GAME_SANDBOX: unless set, on where the game knows the target's
# system-call interface, as the table of architectures expects for the
# target (see guessing_game_decide), and off with a message elsewhere.
# Asking for it where the game does not know the interface is an error,
# since the filter would kill the game at its first call.
include(CheckCXXSourceCompiles)
include(TargetArchitecture)

set(CMAKE_REQUIRED_INCLUDES ${CMAKE_CURRENT_LIST_DIR}/../src/sandbox)
set(CMAKE_REQUIRED_FLAGS -std=c++20)
check_cxx_source_compiles(
  [[#include "sandbox_architecture.hpp"
    int main() { return static_cast<int>(guessing_game::auditArchitecture == 0); }]]
  GUESSING_GAME_SANDBOX_ARCHITECTURE_KNOWN)
unset(CMAKE_REQUIRED_INCLUDES)
unset(CMAKE_REQUIRED_FLAGS)

guessing_game_decide(
  GUESSING_GAME_SANDBOX sandbox GUESSING_GAME_SANDBOX_ARCHITECTURE_KNOWN
  "the sandbox does not know the system-call interface of ${CMAKE_SYSTEM_PROCESSOR}"
  "Confine the game to reading and writing its console with a seccomp filter")
if(NOT GUESSING_GAME_SANDBOX_ARCHITECTURE_KNOWN)
  message(STATUS "The sandbox does not know the system-call interface of ${CMAKE_SYSTEM_PROCESSOR}: "
                 "the game is built without it")
endif()
