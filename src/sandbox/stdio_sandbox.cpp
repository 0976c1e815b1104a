#include "stdio_sandbox.hpp"

#include "sandbox_architecture.hpp"

#include <array>
#include <cstddef>
#include <linux/filter.h>
#include <linux/seccomp.h>
#include <sys/prctl.h>
#include <sys/syscall.h>
#include <unistd.h>

namespace guessing_game {
namespace {

#define LOAD(field) BPF_STMT(BPF_LD | BPF_W | BPF_ABS, offsetof(seccomp_data, field))
#define KILL BPF_STMT(BPF_RET | BPF_K, SECCOMP_RET_KILL_PROCESS)
// Each allowed call returns at once; any other falls through to the next.
#define ALLOW(call)                                                                                          \
  BPF_JUMP(BPF_JMP | BPF_JEQ | BPF_K, SYS_##call, 0, 1), BPF_STMT(BPF_RET | BPF_K, SECCOMP_RET_ALLOW)

// Everything the game calls once it is confined, by the numbers of the
// architecture it is compiled for; the kernel only reads it.
constexpr auto filter = std::to_array<sock_filter>({
    // Loading the instruction pointer, unused, keeps the kernel from running
    // the filter for every call number of every interface when it is loaded
    // (since Linux 5.11) to find the calls it always allows: that costs more
    // at start-up than running the filter on the game's few calls.
    LOAD(instruction_pointer),
    LOAD(arch),
    BPF_JUMP(BPF_JMP | BPF_JEQ | BPF_K, auditArchitecture, 1, 0),
    KILL,
    // x32's calls share x86-64's architecture but carry bit 30 in their
    // number, so none of them equals an allowed number.
    LOAD(nr),
    ALLOW(read),  // standard input
    ALLOW(write), // standard output and error
#ifdef SYS_poll
    ALLOW(poll), // waiting on a non-blocking console
#else
    ALLOW(ppoll), // the C library's poll where the kernel has no poll, as on arm64
#endif
    ALLOW(restart_syscall), // poll going on after the game was stopped and continued
    // The dynamic loader's debugging output (LD_DEBUG) on standard error:
    // each line starts with the process's number.
    ALLOW(getpid),
    ALLOW(writev),
    ALLOW(exit_group), // the end of every game
    KILL,
});

#undef ALLOW
#undef KILL
#undef LOAD

} // namespace

bool enterStdioSandbox() {
  sock_fprog program{static_cast<unsigned short>(filter.size()), const_cast<sock_filter*>(filter.data())};
  // An unprivileged process may install a filter only once it can gain no
  // privileges, as through a set-user-ID program.
  if (::prctl(PR_SET_NO_NEW_PRIVS, 1, 0, 0, 0) != 0) {
    return false;
  }
  // The system call rather than prctl: valgrind and qemu's user mode refuse
  // it, where through prctl they would apply the filter to themselves.
  return ::syscall(SYS_seccomp, SECCOMP_SET_MODE_FILTER, 0, &program) == 0;
}

} // namespace guessing_game
