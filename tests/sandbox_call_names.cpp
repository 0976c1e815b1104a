// Prints the names of the calls the sandbox allows on this architecture, one
// a line, for the tests that compare a trace of the game with them.
#include "stdio_sandbox_calls.hpp"

#include <cstdio>

int main() {
  for (const auto& call : guessing_game::stdioSandboxCalls) {
    std::printf("%.*s\n", static_cast<int>(call.name.size()), call.name.data());
  }
  return 0;
}
