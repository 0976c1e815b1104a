#include "stdio_sandbox.hpp"

#include <gtest/gtest.h>

#include <array>
#include <csignal>
#include <cstdlib>
#include <fcntl.h>
#include <functional>
#include <ostream>
#include <poll.h>
#include <string>
#include <sys/mman.h>
#include <sys/ptrace.h>
#include <sys/socket.h>
#include <sys/syscall.h>
#include <sys/wait.h>
#include <unistd.h>

namespace {

// Whether this kernel, or the emulator the tests run under, accepts the
// filter: tried in a child, which the filter then confines.
bool sandboxIsAccepted() {
  const pid_t child = ::fork();
  if (child == 0) {
    ::_exit(guessing_game::enterStdioSandbox() ? 0 : 1);
  }
  int status = 0;
  return child > 0 && ::waitpid(child, &status, 0) == child && WIFEXITED(status) && WEXITSTATUS(status) == 0;
}

// Set by the build when the tests run under an emulator, which may refuse
// seccomp filters; a kernel that refuses them fails the tests.
bool runningUnderAnEmulator() { return std::getenv("GUESSING_GAME_TESTS_EMULATED") != nullptr; }

class StdioSandbox : public ::testing::Test {
protected:
  void SetUp() override {
    if (sandboxIsAccepted()) {
      return;
    }
    if (runningUnderAnEmulator()) {
      GTEST_SKIP() << "the emulator refuses seccomp filters";
    }
    FAIL() << "the kernel refuses the sandbox's filter";
  }
};

// Enters the sandbox, then plays with a pipe as the game plays with its
// console; exits 0 if every step worked.
[[noreturn]] void readWriteAndWaitInsideTheSandbox() {
  std::array<int, 2> ends{};
  if (::pipe(ends.data()) != 0 || !guessing_game::enterStdioSandbox()) {
    std::_Exit(2);
  }
  char byte = 'x';
  pollfd entry{ends[0], POLLIN, 0};
  const bool played = ::write(ends[1], &byte, 1) == 1 && ::poll(&entry, 1, -1) == 1 &&
                      ::read(ends[0], &byte, 1) == 1 && byte == 'x';
  std::_Exit(played ? 0 : 3);
}

TEST_F(StdioSandbox, AllowsReadingWritingAndWaiting) {
  EXPECT_EXIT(readWriteAndWaitInsideTheSandbox(), ::testing::ExitedWithCode(0), "");
}

// A call the game never makes, made once the sandbox is entered. Whatever
// the call returns, the process exits normally: only the filter's kill tells
// a forbidden call from an allowed one.
struct ForbiddenCall {
  std::string name;
  std::function<long(pid_t self)> call;
};

void PrintTo(const ForbiddenCall& forbidden, std::ostream* output) { *output << forbidden.name; }

[[noreturn]] void callInsideTheSandbox(const ForbiddenCall& forbidden) {
  const pid_t self = ::getpid();
  if (!guessing_game::enterStdioSandbox()) {
    std::_Exit(2);
  }
  std::_Exit(forbidden.call(self) < 0 ? 1 : 0);
}

class StdioSandboxForbids : public StdioSandbox, public ::testing::WithParamInterface<ForbiddenCall> {};

TEST_P(StdioSandboxForbids, KillsTheProcessThatMakesTheCall) {
  EXPECT_EXIT(callInsideTheSandbox(GetParam()), ::testing::KilledBySignal(SIGSYS), "");
}

std::string nameOf(const ::testing::TestParamInfo<ForbiddenCall>& info) { return info.param.name; }

INSTANTIATE_TEST_SUITE_P(
    Calls, StdioSandboxForbids,
    ::testing::Values(
        // Any program would be killed at its first call; one that does not
        // exist shows that the call itself got through.
        ForbiddenCall{"execve",
                      [](pid_t) {
                        std::array<char*, 1> none{nullptr};
                        return static_cast<long>(::execve("/nonexistent", none.data(), none.data()));
                      }},
        ForbiddenCall{"openat",
                      [](pid_t) { return static_cast<long>(::openat(AT_FDCWD, "/dev/null", O_RDONLY)); }},
        ForbiddenCall{"socket", [](pid_t) { return static_cast<long>(::socket(AF_UNIX, SOCK_STREAM, 0)); }},
        ForbiddenCall{"connect", [](pid_t) { return static_cast<long>(::connect(-1, nullptr, 0)); }},
        // A clone with no flags forks; the child exits at once.
        ForbiddenCall{"clone",
                      [](pid_t) {
                        const long child = ::syscall(SYS_clone, 0, 0, 0, 0, 0);
                        if (child == 0) {
                          std::_Exit(0);
                        }
                        return child;
                      }},
        ForbiddenCall{"kill", [](pid_t self) { return static_cast<long>(::kill(self, 0)); }},
        ForbiddenCall{"ptrace", [](pid_t) { return ::ptrace(PTRACE_TRACEME, 0, nullptr, nullptr); }},
        ForbiddenCall{"mprotect", [](pid_t) { return static_cast<long>(::mprotect(nullptr, 0, PROT_READ)); }},
        ForbiddenCall{"mmap",
                      [](pid_t) {
                        void* const mapped =
                            ::mmap(nullptr, 4096, PROT_READ, MAP_PRIVATE | MAP_ANONYMOUS, -1, 0);
                        return mapped == MAP_FAILED ? -1L : 0L;
                      }}),
    nameOf);

#if defined(__x86_64__) && defined(__LP64__)
// The same kernel serves i386's interface and x32's numbers to a 64-bit
// process; the filter must judge those calls by what they are, not by a
// number that happens to be allowed on x86-64.
INSTANTIATE_TEST_SUITE_P(OtherInterfaces, StdioSandboxForbids,
                         ::testing::Values(
                             // Number 1 is write on x86-64 but exit on i386, which would end the
                             // process normally if it passed.
                             ForbiddenCall{"i386Exit",
                                           [](pid_t) {
                                             long result = 1;
                                             asm volatile("int $0x80" : "+a"(result) : "b"(0) : "memory");
                                             return result;
                                           }},
                             // x32's write: x86-64's number with bit 30 set.
                             ForbiddenCall{"x32Write",
                                           [](pid_t) {
                                             constexpr long x32Bit = 0x40000000;
                                             return ::syscall(x32Bit | SYS_write, STDOUT_FILENO, "", 0);
                                           }}),
                         nameOf);
#endif

} // namespace
