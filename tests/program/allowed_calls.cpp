// Prints the calls the game's filter allows, read from the table it is made
// from, for the program suites to hold what the game calls under qemu to:
// a line for each name a call has on this architecture, with the lowest
// and the highest first argument it is allowed with.

#include "stdio_sandbox_filter.hpp"
#include "system_call_names.hpp"

#include <cstdio>
#include <string>

int main() {
  for (const guessing_game::AllowedCall& call : guessing_game::stdioSandboxAllowedCalls()) {
    for (const auto& [name, number] : system_call_names::systemCalls) {
      if (number == static_cast<long>(call.number)) {
        std::printf("%s %lu %lu\n", std::string(name).c_str(), static_cast<unsigned long>(call.lowest),
                    static_cast<unsigned long>(call.highest));
      }
    }
  }
  return std::fflush(stdout) == 0 ? 0 : 1;
}
