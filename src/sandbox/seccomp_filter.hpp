#pragma once

#include <array>
#include <cstddef>
#include <cstdint>
#include <limits>
#include <linux/filter.h>
#include <linux/seccomp.h>

namespace guessing_game {

// Assembles, at compile time, the classic BPF program of a seccomp filter
// that allows the given calls through one architecture's interface and kills
// the process at any other call. `Call` has a `number`.
template <typename Call, std::size_t CallCount>
constexpr auto allowListFilter(std::uint32_t architecture, const std::array<Call, CallCount>& calls) {
  constexpr std::size_t prologueLength = 5;
  // Each allowed call jumps over the rest of the list and the kill.
  static_assert(CallCount < std::numeric_limits<decltype(sock_filter::jt)>::max());

  std::array<sock_filter, prologueLength + CallCount + 2> program{};
  constexpr auto statement = [](std::uint16_t code, std::uint32_t operand) {
    return sock_filter{code, 0, 0, operand};
  };
  constexpr auto jumpIfEqual = [](std::uint32_t operand, std::size_t whenEqual, std::size_t otherwise) {
    return sock_filter{BPF_JMP | BPF_JEQ | BPF_K, static_cast<std::uint8_t>(whenEqual),
                       static_cast<std::uint8_t>(otherwise), operand};
  };
  constexpr auto load = BPF_LD | BPF_W | BPF_ABS;
  constexpr auto kill = statement(BPF_RET | BPF_K, SECCOMP_RET_KILL_PROCESS);

  std::size_t next = 0;
  // Loading the instruction pointer, unused, keeps the kernel from running
  // the filter for every call number of every interface when it is loaded
  // (since Linux 5.11) to find the calls it always allows: that costs more
  // at start-up than running the filter on the game's few calls.
  program[next++] = statement(load, offsetof(seccomp_data, instruction_pointer));
  program[next++] = statement(load, offsetof(seccomp_data, arch));
  program[next++] = jumpIfEqual(architecture, 1, 0);
  program[next++] = kill;
  // x32's calls share x86-64's architecture but carry bit 30 in their
  // number, so none of them equals an allowed number.
  program[next++] = statement(load, offsetof(seccomp_data, nr));
  for (std::size_t index = 0; index < CallCount; ++index) {
    program[next++] = jumpIfEqual(static_cast<std::uint32_t>(calls[index].number), CallCount - index, 0);
  }
  program[next++] = kill;
  program[next++] = statement(BPF_RET | BPF_K, SECCOMP_RET_ALLOW);
  return program;
}

} // namespace guessing_game
