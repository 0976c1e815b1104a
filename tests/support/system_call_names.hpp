#pragma once

// The target's system calls by name, as its <sys/syscall.h> defines them,
// for the tests to tell a call by name on any architecture.

#include <array>
#include <string>
#include <string_view>
#include <sys/syscall.h>
#include <utility>

namespace system_call_names {

inline constexpr auto systemCalls = std::to_array<std::pair<std::string_view, long>>({
#include "system_call_names.inc"
});

// Every name the call has on this architecture, " or " between them, or
// "?" where it has none.
inline std::string namesOf(long number) {
  std::string names;
  for (const auto& [name, callNumber] : systemCalls) {
    if (callNumber == number) {
      names += std::string(names.empty() ? "" : " or ") + std::string(name);
    }
  }
  return names.empty() ? "?" : names;
}

} // namespace system_call_names
