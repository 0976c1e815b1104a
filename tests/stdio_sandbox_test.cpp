#include "sandbox_architecture.hpp"
#include "stdio_sandbox.hpp"

#include <gtest/gtest.h>

#include <array>
#include <cerrno>
#include <csignal>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <fcntl.h>
#include <functional>
#include <linux/audit.h>
#include <linux/filter.h>
#include <linux/seccomp.h>
#include <optional>
#include <ostream>
#include <poll.h>
#include <set>
#include <string>
#include <sys/mman.h>
#include <sys/ptrace.h>
#include <sys/socket.h>
#include <sys/syscall.h>
#include <sys/wait.h>
#include <unistd.h>
#include <vector>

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

// The filter that a confined child runs, as the kernel holds it: read with
// PTRACE_SECCOMP_GET_FILTER, which needs CAP_SYS_ADMIN. Empty if it could not
// be read, with the failure added.
std::vector<sock_filter> loadedFilter() {
  std::array<int, 2> confined{};
  std::array<int, 2> released{};
  if (::pipe(confined.data()) != 0 || ::pipe(released.data()) != 0) {
    ADD_FAILURE() << "pipe: " << std::strerror(errno);
    return {};
  }
  const pid_t child = ::fork();
  if (child == 0) {
    char byte = 'c';
    if (!guessing_game::enterStdioSandbox()) {
      std::_Exit(2);
    }
    // Says it is confined, then waits to be killed.
    const bool told = ::write(confined[1], &byte, 1) == 1;
    std::_Exit(told && ::read(released[0], &byte, 1) >= 0 ? 0 : 3);
  }
  std::vector<sock_filter> program;
  char byte = 0;
  int status = 0;
  if (child < 0 || ::read(confined[0], &byte, 1) != 1) {
    ADD_FAILURE() << "the child did not confine itself";
  } else if (::ptrace(PTRACE_SEIZE, child, nullptr, nullptr) != 0 ||
             ::ptrace(PTRACE_INTERRUPT, child, nullptr, nullptr) != 0 ||
             ::waitpid(child, &status, 0) != child) {
    ADD_FAILURE() << "cannot stop the child to read its filter: " << std::strerror(errno);
  } else if (const long length = ::ptrace(PTRACE_SECCOMP_GET_FILTER, child, nullptr, nullptr); length <= 0) {
    ADD_FAILURE() << "PTRACE_SECCOMP_GET_FILTER (needs CAP_SYS_ADMIN): " << std::strerror(errno);
  } else {
    program.resize(static_cast<std::size_t>(length));
    if (::ptrace(PTRACE_SECCOMP_GET_FILTER, child, nullptr, program.data()) != length) {
      ADD_FAILURE() << "PTRACE_SECCOMP_GET_FILTER: " << std::strerror(errno);
      program.clear();
    }
  }
  if (child > 0) {
    ::kill(child, SIGKILL);
    ::waitpid(child, &status, 0);
  }
  for (const int end : {confined[0], confined[1], released[0], released[1]}) {
    ::close(end);
  }
  return program;
}

// Runs a classic BPF program on one call as the kernel would, and returns
// its verdict; nothing for an instruction this small interpreter does not
// know or a program that runs off its end.
std::optional<std::uint32_t> runFilter(const std::vector<sock_filter>& program, const seccomp_data& call) {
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

// One system-call interface of the kernel that runs the tests: the call
// numbers it sends the filter, from `firstNumber` on, and the calls the
// filter must let through it.
struct CallInterface {
  std::string name;
  std::uint32_t architecture;
  std::uint32_t firstNumber;
  std::set<std::uint32_t> allowed;
};

void PrintTo(const CallInterface& interface, std::ostream* output) { *output << interface.name; }

class StdioSandboxLoadedFilter : public StdioSandbox, public ::testing::WithParamInterface<CallInterface> {};

// Every number up to this many past the first, which takes in the calls of
// every interface (mips64el's start at 5000, arm's private ones at 0xf0000).
constexpr std::uint32_t numbersTried = 0x100000;

// The calls through `interface` that the filter allows. Any verdict but
// allowing the call or killing the process fails the test.
std::set<std::uint32_t> callsAllowed(const std::vector<sock_filter>& program,
                                     const CallInterface& interface) {
  std::set<std::uint32_t> allowed;
  for (std::uint32_t offset = 0; offset < numbersTried; ++offset) {
    const std::uint32_t number = interface.firstNumber + offset;
    const seccomp_data call{static_cast<int>(number), interface.architecture, 0, {}};
    const std::optional<std::uint32_t> verdict = runFilter(program, call);
    if (verdict == SECCOMP_RET_ALLOW) {
      allowed.insert(number);
    } else if (verdict != SECCOMP_RET_KILL_PROCESS) {
      ADD_FAILURE() << "call " << number << ": "
                    << (verdict ? "verdict " + std::to_string(*verdict) : "the filter could not be run");
      break;
    }
  }
  return allowed;
}

TEST_P(StdioSandboxLoadedFilter, AllowsExactlyTheGamesCallsAndKillsAtAnyOther) {
  const std::vector<sock_filter> program = loadedFilter();
  ASSERT_FALSE(program.empty());
  EXPECT_EQ(callsAllowed(program, GetParam()), GetParam().allowed);
}

std::string interfaceName(const ::testing::TestParamInfo<CallInterface>& info) { return info.param.name; }

// What the game calls once it is confined, and nothing else.
const std::set<std::uint32_t> gamesCalls{
    SYS_read,
    SYS_write,
#ifdef SYS_poll
    SYS_poll,
#else
    SYS_ppoll,
#endif
    SYS_restart_syscall,
    SYS_getpid,
    SYS_writev,
    SYS_exit_group,
};

// The machine's own interface, and on x86-64 the two others its kernel serves
// a 64-bit process: x32 numbers its calls from bit 30 on, i386 its own way.
std::vector<CallInterface> callInterfaces() {
  std::vector<CallInterface> interfaces{{"Native", guessing_game::auditArchitecture, 0, gamesCalls}};
#if defined(__x86_64__) && defined(__LP64__)
  interfaces.push_back({"X32", AUDIT_ARCH_X86_64, 0x40000000, {}});
  interfaces.push_back({"I386", AUDIT_ARCH_I386, 0, {}});
#endif
  return interfaces;
}

INSTANTIATE_TEST_SUITE_P(LoadedFilter, StdioSandboxLoadedFilter, ::testing::ValuesIn(callInterfaces()),
                         interfaceName);

} // namespace
