// Prints, as JSON, every system call the C library names on this
// architecture with its number, and the filter's verdict on each call of
// the machine's own interface that it does not always kill, for each of the
// first arguments 0 to 3: what check_allowed_calls.py holds the docs to.

#include "filter_verdicts.hpp"
#include "sandbox_architecture.hpp"

#include <array>
#include <cstdint>
#include <iostream>
#include <sys/syscall.h>
#include <utility>

namespace {

constexpr auto systemCalls = std::to_array<std::pair<const char*, long>>({
#include "system_call_names.inc"
});

constexpr std::array<std::uint64_t, 4> firstArguments{0, 1, 2, 3};

} // namespace

int main() {
  std::cout << "{\"arguments\": [0, 1, 2, 3],\n \"calls\": {";
  const char* separator = "";
  for (const auto& [name, number] : systemCalls) {
    std::cout << separator << '"' << name << "\": " << number;
    separator = ", ";
  }
  std::cout << "},\n \"verdicts\": {";
  separator = "";
  for (const auto& [number, verdicts] : filter_verdicts::verdictsOnCallsNotKilled(
           guessing_game::auditArchitecture, guessing_game::firstCallNumber, firstArguments)) {
    std::cout << separator << '"' << number << "\": [";
    const char* verdictSeparator = "";
    for (const std::string& verdict : verdicts) {
      std::cout << verdictSeparator << '"' << verdict << '"';
      verdictSeparator = ", ";
    }
    std::cout << ']';
    separator = ", ";
  }
  std::cout << "}}\n";
}
