#include "stdio_sandbox.hpp"

#include "sandbox_architecture.hpp"
#include "stdio_sandbox_filter.hpp"

#include <array>
#include <bit>
#include <cerrno>
#include <cstddef>
#include <cstdint>
#include <limits>
#include <linux/filter.h>
#include <linux/seccomp.h>
#include <sys/prctl.h>
#include <sys/syscall.h>
#include <unistd.h>

namespace guessing_game {
namespace {

constexpr std::uint32_t anyDescriptor = std::numeric_limits<std::uint32_t>::max();

constexpr AllowedCall withAnyArgument(long number) {
  return {static_cast<std::uint32_t>(number), 0, anyDescriptor};
}

// On any other descriptor the call fails with EBADF, as for one that is not
// open, rather than killing: the loader writes its debugging output to a
// file of its own if told to.
constexpr AllowedCall onDescriptors(long number, int lowest, int highest) {
  return {static_cast<std::uint32_t>(number), static_cast<std::uint32_t>(lowest),
          static_cast<std::uint32_t>(highest)};
}

// Every system call the game makes once it is confined, one line a call, by
// the numbers of the architecture it is compiled for: the filter is made
// from this table alone. A C library function may make another call than
// its namesake, and another on another architecture (glibc's fstat makes
// newfstatat on x86-64, statx on mipsel): each of its calls is a line of its
// own, under the condition of the architectures whose C library makes it, so
// that allowing the function is one edit here for all of them. The unit
// tests' StdioSandboxAllows shows on each architecture's kernel what the
// function makes there.
// clang-format off
constexpr auto allowedCalls = std::to_array<AllowedCall>({
    onDescriptors(SYS_read, STDIN_FILENO, STDIN_FILENO),     // the player's guesses
    onDescriptors(SYS_write, STDOUT_FILENO, STDERR_FILENO),  // the game's lines and its error message
    onDescriptors(SYS_writev, STDOUT_FILENO, STDERR_FILENO), // the loader's debugging lines (LD_DEBUG)
    withAnyArgument(SYS_getpid),                             // the number each of them starts with
#ifdef SYS_poll
    withAnyArgument(SYS_poll), // waiting on a non-blocking console
#else
    withAnyArgument(SYS_ppoll), // the C library's poll where the kernel has no poll, as on arm64
#endif
    withAnyArgument(SYS_restart_syscall), // poll going on after the game was stopped and continued
    // The return from a signal handler that a library loaded into the game
    // may have installed; where there are two, sigreturn serves handlers
    // without SA_SIGINFO.
    withAnyArgument(SYS_rt_sigreturn),
    // Not on ppc64, whose kernel has sigreturn for 32-bit processes alone.
#if defined(SYS_sigreturn) && !defined(__powerpc64__)
    withAnyArgument(SYS_sigreturn),
#endif
    withAnyArgument(SYS_exit_group), // the end of every game
    withAnyArgument(SYS_exit),       // the C library's _exit where exit_group fails
});
// clang-format on

// A descriptor is an int, and the kernel reads only the low 32 bits of the
// argument's register: the filter compares that word alone, which lies past
// the high one on a big-endian machine. Checking the high word too would only
// refuse values the kernel takes for the same descriptor.
constexpr std::uint32_t descriptorOffset =
    offsetof(seccomp_data, args[0]) + (std::endian::native == std::endian::big ? sizeof(std::uint32_t) : 0);

constexpr sock_filter statement(unsigned code, std::uint32_t operand) {
  return {static_cast<std::uint16_t>(code), 0, 0, operand};
}

constexpr sock_filter load(std::uint32_t offset) { return statement(BPF_LD | BPF_W | BPF_ABS, offset); }

constexpr sock_filter jumpIf(unsigned comparison, std::uint32_t operand, std::uint8_t ifTrue,
                             std::uint8_t ifFalse) {
  return {static_cast<std::uint16_t>(BPF_JMP | comparison | BPF_K), ifTrue, ifFalse, operand};
}

constexpr sock_filter kill = statement(BPF_RET | BPF_K, SECCOMP_RET_KILL_PROCESS);
constexpr sock_filter pass = statement(BPF_RET | BPF_K, SECCOMP_RET_ALLOW);
constexpr sock_filter badDescriptor = statement(BPF_RET | BPF_K, SECCOMP_RET_ERRNO | EBADF);

constexpr auto opening = std::to_array<sock_filter>({
    // Loading the instruction pointer, unused, keeps the kernel from running
    // the filter for every call number of every interface when it is loaded
    // (since Linux 5.11) to find the calls it always allows, which the game's
    // few calls would not repay: entering the sandbox takes less time with
    // this load than without it (bench/sandbox_entry.cpp measures both;
    // bench.sandbox_entry holds the gain).
    load(offsetof(seccomp_data, instruction_pointer)),
    load(offsetof(seccomp_data, arch)),
    jumpIf(BPF_JEQ, auditArchitecture, 1, 0),
    kill,
    // x32's calls share x86-64's architecture but carry bit 30 in their
    // number, which the numbers of an x32 build carry too: a call numbered
    // for the other of the two equals no allowed number.
    load(offsetof(seccomp_data, nr)),
});

constexpr bool takesAnyArgument(const AllowedCall& call) {
  return call.lowest == 0 && call.highest == anyDescriptor;
}

// The instructions that judge one call: the test of its number, then its
// verdict, or the test of its descriptor and the verdict on each side.
constexpr std::uint8_t lengthOf(const AllowedCall& call) { return takesAnyArgument(call) ? 2 : 6; }

constexpr std::size_t filterLength = [] {
  std::size_t length = opening.size() + 1;
  for (const AllowedCall& call : allowedCalls) {
    length += lengthOf(call);
  }
  return length;
}();

// Each allowed call returns at once; any other falls through to the next,
// and past the last the process is killed.
constexpr std::array<sock_filter, filterLength> filterOf() {
  std::array<sock_filter, filterLength> program{};
  std::size_t next = 0;
  for (const sock_filter& instruction : opening) {
    program[next++] = instruction;
  }
  for (const AllowedCall& call : allowedCalls) {
    program[next++] = jumpIf(BPF_JEQ, call.number, 0, static_cast<std::uint8_t>(lengthOf(call) - 1));
    if (takesAnyArgument(call)) {
      program[next++] = pass;
      continue;
    }
    program[next++] = load(descriptorOffset);
    program[next++] = jumpIf(BPF_JGE, call.lowest, 0, 2);
    program[next++] = jumpIf(BPF_JGT, call.highest, 1, 0);
    program[next++] = pass;
    program[next++] = badDescriptor;
  }
  program[next] = kill;
  return program;
}

// The kernel only reads it.
constexpr auto filter = filterOf();

} // namespace

std::span<const AllowedCall> stdioSandboxAllowedCalls() { return allowedCalls; }

std::span<const sock_filter> stdioSandboxFilter() { return filter; }

bool enterStdioSandbox() {
  sock_fprog program{static_cast<unsigned short>(filter.size()), const_cast<sock_filter*>(filter.data())};
  // An unprivileged process may install a filter only once it can gain no
  // privileges, as through a set-user-ID program.
  if (::prctl(PR_SET_NO_NEW_PRIVS, 1, 0, 0, 0) != 0) {
    return false;
  }
  // The system call rather than prctl: valgrind and qemu's user mode refuse
  // it, where valgrind passes prctl on to the kernel, which would confine
  // valgrind itself.
  return ::syscall(SYS_seccomp, SECCOMP_SET_MODE_FILTER, 0, &program) == 0;
}

} // namespace guessing_game
