#pragma once

#include <cstdint>
#include <linux/filter.h>
#include <span>

namespace guessing_game {

// A system call the filter lets through, by its number on the architecture
// the game is compiled for: with any first argument, or only with the
// descriptors from `lowest` to `highest` (the low word of the argument, as
// the kernel reads a descriptor), failing with EBADF on any other.
struct AllowedCall {
  std::uint32_t number;
  std::uint32_t lowest;
  std::uint32_t highest;
};

// The calls the filter is made from, and the classic BPF program that
// enterStdioSandbox loads, for the tests to run on every call without
// loading it.
std::span<const AllowedCall> stdioSandboxAllowedCalls();
std::span<const sock_filter> stdioSandboxFilter();

} // namespace guessing_game
