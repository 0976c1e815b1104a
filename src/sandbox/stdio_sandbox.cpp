#include "stdio_sandbox.hpp"

#include "sandbox_architecture.hpp"
#include "stdio_sandbox_filter.hpp"

#include <array>
#include <bit>
#include <cerrno>
#include <cstddef>
#include <cstdint>
#include <linux/filter.h>
#include <linux/seccomp.h>
#include <sys/prctl.h>
#include <sys/syscall.h>
#include <unistd.h>

namespace guessing_game {
namespace {

// A descriptor is an int, and the kernel reads only the low 32 bits of the
// argument's register: the filter compares that word alone, which lies past
// the high one on a big-endian machine. Checking the high word too would only
// refuse values the kernel takes for the same descriptor.
constexpr std::uint32_t descriptorOffset =
    offsetof(seccomp_data, args[0]) + (std::endian::native == std::endian::big ? sizeof(std::uint32_t) : 0);

#define LOAD(field) BPF_STMT(BPF_LD | BPF_W | BPF_ABS, offsetof(seccomp_data, field))
#define KILL BPF_STMT(BPF_RET | BPF_K, SECCOMP_RET_KILL_PROCESS)
#define PASS BPF_STMT(BPF_RET | BPF_K, SECCOMP_RET_ALLOW)
// Each allowed call returns at once; any other falls through to the next.
#define ALLOW(call) BPF_JUMP(BPF_JMP | BPF_JEQ | BPF_K, SYS_##call, 0, 1), PASS
// The call on descriptors `lowest` to `highest`; on any other it fails with
// EBADF, as for a descriptor that is not open, rather than killing: the
// loader writes its debugging output to a file of its own if told to.
#define ALLOW_ON(call, lowest, highest)                                                                      \
  BPF_JUMP(BPF_JMP | BPF_JEQ | BPF_K, SYS_##call, 0, 5),                                                     \
      BPF_STMT(BPF_LD | BPF_W | BPF_ABS, descriptorOffset),                                                  \
      BPF_JUMP(BPF_JMP | BPF_JGE | BPF_K, lowest, 0, 2), BPF_JUMP(BPF_JMP | BPF_JGT | BPF_K, highest, 1, 0), \
      PASS, BPF_STMT(BPF_RET | BPF_K, SECCOMP_RET_ERRNO | EBADF)

// Everything the game calls once it is confined, by the numbers of the
// architecture it is compiled for; the kernel only reads it.
constexpr auto filter = std::to_array<sock_filter>({
    // Loading the instruction pointer, unused, keeps the kernel from running
    // the filter for every call number of every interface when it is loaded
    // (since Linux 5.11) to find the calls it always allows, which the game's
    // few calls would not repay: entering the sandbox takes less time with
    // this load than without it (bench/sandbox_entry.cpp measures both;
    // bench.sandbox_entry holds the gain).
    LOAD(instruction_pointer),
    LOAD(arch),
    BPF_JUMP(BPF_JMP | BPF_JEQ | BPF_K, auditArchitecture, 1, 0),
    KILL,
    // x32's calls share x86-64's architecture but carry bit 30 in their
    // number, which the numbers of an x32 build carry too: a call numbered
    // for the other of the two equals no allowed number.
    LOAD(nr),
    ALLOW_ON(read, STDIN_FILENO, STDIN_FILENO),
    ALLOW_ON(write, STDOUT_FILENO, STDERR_FILENO),
    // The dynamic loader's debugging output (LD_DEBUG) on standard error:
    // each line starts with the process's number.
    ALLOW_ON(writev, STDOUT_FILENO, STDERR_FILENO),
    ALLOW(getpid),
#ifdef SYS_poll
    ALLOW(poll), // waiting on a non-blocking console
#else
    ALLOW(ppoll), // the C library's poll where the kernel has no poll, as on arm64
#endif
    ALLOW(restart_syscall), // poll going on after the game was stopped and continued
    // The return from a signal handler that a library loaded into the game
    // may have installed; where there are two, sigreturn serves handlers
    // without SA_SIGINFO.
    ALLOW(rt_sigreturn),
#ifdef SYS_sigreturn
    ALLOW(sigreturn),
#endif
    ALLOW(exit_group), // the end of every game
    ALLOW(exit),       // the C library's _exit where exit_group fails
    KILL,
});

#undef ALLOW_ON
#undef ALLOW
#undef PASS
#undef KILL
#undef LOAD

} // namespace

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
