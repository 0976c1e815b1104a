#pragma once

// The verdicts of the game's filter as the kernel would give them, from a
// small interpreter of classic BPF, for the tests to read without loading it.

#include "stdio_sandbox_filter.hpp"

#include <algorithm>
#include <cerrno>
#include <cstddef>
#include <cstdint>
#include <cstring>
#include <iterator>
#include <linux/filter.h>
#include <linux/seccomp.h>
#include <map>
#include <optional>
#include <span>
#include <string>
#include <vector>

namespace filter_verdicts {

// Runs a classic BPF program on one call as the kernel would, and returns
// its verdict; nothing for an instruction this small interpreter does not
// know or a program that runs off its end. It reads the words of `call` as
// the kernel lays them out, so that a load reads the half of a 64-bit
// argument that the machine's byte order puts at its offset.
inline std::optional<std::uint32_t> runFilter(std::span<const sock_filter> program,
                                              const seccomp_data& call) {
  std::uint32_t accumulator = 0;
  for (std::size_t next = 0; next < program.size(); ++next) {
    const sock_filter& instruction = program[next];
    switch (instruction.code) {
    case BPF_LD | BPF_W | BPF_ABS:
      if (instruction.k % sizeof accumulator != 0 || instruction.k > sizeof call - sizeof accumulator) {
        return std::nullopt;
      }
      std::memcpy(&accumulator, reinterpret_cast<const char*>(&call) + instruction.k, sizeof accumulator);
      break;
    case BPF_ALU | BPF_AND | BPF_K:
      accumulator &= instruction.k;
      break;
    case BPF_JMP | BPF_JA:
      next += instruction.k;
      break;
    case BPF_JMP | BPF_JEQ | BPF_K:
      next += accumulator == instruction.k ? instruction.jt : instruction.jf;
      break;
    case BPF_JMP | BPF_JGT | BPF_K:
      next += accumulator > instruction.k ? instruction.jt : instruction.jf;
      break;
    case BPF_JMP | BPF_JGE | BPF_K:
      next += accumulator >= instruction.k ? instruction.jt : instruction.jf;
      break;
    case BPF_JMP | BPF_JSET | BPF_K:
      next += (accumulator & instruction.k) != 0 ? instruction.jt : instruction.jf;
      break;
    case BPF_RET | BPF_K:
      return instruction.k;
    default:
      return std::nullopt;
    }
  }
  return std::nullopt;
}

// Every number up to this many past the first, which takes in the calls of
// every interface (mips64el's start at 5000, arm's private ones at 0xf0000).
inline constexpr std::uint32_t numbersTried = 0x100000;

// What the filter says of one call: its verdict for each first argument
// tried, in their order.
using Verdicts = std::vector<std::string>;

inline std::string verdictName(std::optional<std::uint32_t> verdict) {
  if (verdict == SECCOMP_RET_ALLOW) {
    return "allow";
  }
  if (verdict == (SECCOMP_RET_ERRNO | EBADF)) {
    return "EBADF";
  }
  if (verdict == SECCOMP_RET_KILL_PROCESS) {
    return "kill";
  }
  return verdict ? "verdict " + std::to_string(*verdict) : "the filter could not be run";
}

// The verdicts on every call of the interface of `architecture`, numbered
// from `firstNumber` on, but those that kill the process whatever their first
// argument.
inline std::map<std::uint32_t, Verdicts>
verdictsOnCallsNotKilled(std::uint32_t architecture, std::uint32_t firstNumber,
                         std::span<const std::uint64_t> firstArguments) {
  std::map<std::uint32_t, Verdicts> notKilled;
  for (std::uint32_t offset = 0; offset < numbersTried; ++offset) {
    const std::uint32_t number = firstNumber + offset;
    std::vector<std::optional<std::uint32_t>> verdicts;
    for (const std::uint64_t argument : firstArguments) {
      seccomp_data call{};
      call.nr = static_cast<int>(number);
      call.arch = architecture;
      call.args[0] = argument;
      verdicts.push_back(runFilter(guessing_game::stdioSandboxFilter(), call));
    }
    if (std::any_of(verdicts.begin(), verdicts.end(), [](std::optional<std::uint32_t> verdict) {
          return verdict != SECCOMP_RET_KILL_PROCESS;
        })) {
      std::transform(verdicts.begin(), verdicts.end(), std::back_inserter(notKilled[number]), verdictName);
    }
  }
  return notKilled;
}

} // namespace filter_verdicts
