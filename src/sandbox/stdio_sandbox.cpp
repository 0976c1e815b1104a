#include "stdio_sandbox.hpp"

#include "sandbox_architecture.hpp"
#include "seccomp_filter.hpp"
#include "stdio_sandbox_calls.hpp"

#include <linux/filter.h>
#include <linux/seccomp.h>
#include <sys/prctl.h>
#include <sys/syscall.h>
#include <unistd.h>

namespace guessing_game {
namespace {

// Built by the compiler; the kernel only reads it.
constexpr auto filterProgram = allowListFilter(auditArchitecture, stdioSandboxCalls);

} // namespace

bool enterStdioSandbox() {
  sock_fprog program{static_cast<unsigned short>(filterProgram.size()),
                     const_cast<sock_filter*>(filterProgram.data())};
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
