#include "filter_verdicts.hpp"
#include "sandbox_architecture.hpp"
#include "stdio_sandbox.hpp"
#include "stdio_sandbox_filter.hpp"
#include "system_call_names.hpp"

#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <cerrno>
#include <charconv>
#include <csignal>
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <fcntl.h>
#include <fstream>
#include <functional>
#include <limits>
#include <linux/audit.h>
#include <linux/filter.h>
#include <linux/seccomp.h>
#include <malloc.h>
#include <map>
#include <optional>
#include <ostream>
#include <poll.h>
#include <set>
#include <span>
#include <string>
#include <string_view>
#include <sys/mman.h>
#include <sys/prctl.h>
#include <sys/ptrace.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/syscall.h>
#include <sys/time.h>
#include <sys/uio.h>
#include <sys/wait.h>
#include <unistd.h>
#include <utility>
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

// Gives the process a console of its own: a pipe whose reader is standard
// input and whose writer is standard output and error, so that what it writes
// there it can read back inside the filter.
bool takeAPipeForTheConsole() {
  std::array<int, 2> ends{};
  if (::pipe(ends.data()) != 0) {
    return false;
  }
  const bool taken = ::dup2(ends[0], STDIN_FILENO) == STDIN_FILENO &&
                     ::dup2(ends[1], STDOUT_FILENO) == STDOUT_FILENO &&
                     ::dup2(ends[1], STDERR_FILENO) == STDERR_FILENO;
  return ::close(ends[0]) == 0 && ::close(ends[1]) == 0 && taken;
}

// Enters the sandbox, then plays with its console as the game does; exits 0
// if every step worked.
[[noreturn]] void readWriteAndWaitInsideTheSandbox() {
  if (!takeAPipeForTheConsole() || !guessing_game::enterStdioSandbox()) {
    std::_Exit(2);
  }
  std::array<char, 2> error{'e', '!'};
  std::array<iovec, 1> errorPart{{{error.data(), error.size()}}};
  pollfd entry{STDIN_FILENO, POLLIN, 0};
  std::array<char, 4> shown{};
  const bool played = ::write(STDOUT_FILENO, "o", 1) == 1 &&
                      ::writev(STDERR_FILENO, errorPart.data(), errorPart.size()) == 2 &&
                      ::poll(&entry, 1, -1) == 1 && ::read(STDIN_FILENO, shown.data(), shown.size()) == 3 &&
                      std::string_view(shown.data(), 3) == "oe!";
  std::_Exit(played ? 0 : 3);
}

TEST_F(StdioSandbox, AllowsReadingWritingAndWaiting) {
  EXPECT_EXIT(readWriteAndWaitInsideTheSandbox(), ::testing::ExitedWithCode(0), "");
}

// What the game and its loader call through the C library once confined, as
// they call it: on the console's descriptors, with a byte waiting on
// standard input. Each call returns whether it worked. The C library may
// make another system call than its function's namesake (glibc's fstat
// makes newfstatat): only the kernel, which runs the filter, tells.
struct LibraryCall {
  std::string name;
  std::function<bool()> call;
  // What the child does before it is confined.
  std::function<bool()> prepare = [] { return true; };
};

void PrintTo(const LibraryCall& call, std::ostream* output) { *output << call.name; }

// Runs `call` in a child that has entered a sandbox by `confine`, and
// returns the child's wait status. The child's console is a pipe holding
// one byte; its standard error is `report`.
int statusAfterTheCall(const LibraryCall& call, const std::function<bool()>& confine, int report) {
  const pid_t child = ::fork();
  if (child == 0) {
    if (!takeAPipeForTheConsole() || ::write(STDOUT_FILENO, "i", 1) != 1 ||
        ::dup2(report, STDERR_FILENO) != STDERR_FILENO || !call.prepare() || !confine()) {
      std::_Exit(2);
    }
    std::_Exit(call.call() ? 0 : 3);
  }
  int status = -1;
  return child > 0 && ::waitpid(child, &status, 0) == child ? status : -1;
}

constexpr int trappedStatus = 4;
constexpr int madeStatus = 5;
constexpr std::string_view trappedCall = "trapped ";
// The allowed call that the trapping filter stops too, in the child that
// loaded it; -1 for none.
long allowedCallTrapped = -1;

// Ends the process through a call that the filter allows and the trapping
// filter does not stop, as exit_group or exit may be the call it stopped.
[[noreturn]] void endTheTrappedChild(int status) {
  ::syscall(allowedCallTrapped == SYS_exit_group ? SYS_exit : SYS_exit_group, status);
  std::abort();
}

// Ends the process with madeStatus if the filter stopped the allowed call it
// was told to trap; otherwise says on standard error which call it stopped,
// with only what the filter allows and a signal handler may call.
void sayWhichCallWasTrapped(int /*signal*/, siginfo_t* information, void* /*context*/) {
  if (information->si_syscall == allowedCallTrapped) {
    endTheTrappedChild(madeStatus);
  }
  std::array<char, 32> text{};
  char* const number = std::copy(trappedCall.begin(), trappedCall.end(), text.data());
  const char* const end = std::to_chars(number, text.data() + text.size(), information->si_syscall).ptr;
  const auto size = static_cast<std::size_t>(end - text.data());
  endTheTrappedChild(::write(STDERR_FILENO, text.data(), size) == static_cast<ssize_t>(size) ? trappedStatus
                                                                                             : 6);
}

// Enters the game's filter changed only to raise SIGSYS where it kills, and
// at the call `trapped` too if one is given, whose handler says which call
// it was.
bool enterTrappingSandbox(std::optional<std::uint32_t> trapped) {
  std::vector<sock_filter> trapping;
  if (trapped) {
    allowedCallTrapped = *trapped;
    trapping = {BPF_STMT(BPF_LD | BPF_W | BPF_ABS, offsetof(seccomp_data, nr)),
                BPF_JUMP(BPF_JMP | BPF_JEQ | BPF_K, *trapped, 0, 1),
                BPF_STMT(BPF_RET | BPF_K, SECCOMP_RET_TRAP)};
  }
  const std::span<const sock_filter> filter = guessing_game::stdioSandboxFilter();
  trapping.insert(trapping.end(), filter.begin(), filter.end());
  for (sock_filter& instruction : trapping) {
    if (instruction.code == (BPF_RET | BPF_K) && instruction.k == SECCOMP_RET_KILL_PROCESS) {
      instruction.k = SECCOMP_RET_TRAP;
    }
  }
  struct sigaction action {};
  action.sa_sigaction = sayWhichCallWasTrapped;
  action.sa_flags = SA_SIGINFO;
  sock_fprog program{static_cast<unsigned short>(trapping.size()), trapping.data()};
  return ::sigaction(SIGSYS, &action, nullptr) == 0 && ::prctl(PR_SET_NO_NEW_PRIVS, 1, 0, 0, 0) == 0 &&
         ::syscall(SYS_seccomp, SECCOMP_SET_MODE_FILTER, 0, &program) == 0;
}

// The first call of the C library's for `call` that the trapping filter
// stopped, or nothing if none was stopped.
std::optional<long> trappedCallOf(const LibraryCall& call,
                                  std::optional<std::uint32_t> trapped = std::nullopt) {
  std::array<int, 2> report{};
  if (::pipe(report.data()) != 0) {
    ADD_FAILURE() << "pipe: " << std::strerror(errno);
    return std::nullopt;
  }
  const int status = statusAfterTheCall(
      call, [trapped] { return enterTrappingSandbox(trapped); }, report[1]);
  ::close(report[1]);
  std::string said;
  std::array<char, 256> chunk{};
  for (ssize_t count = 0; (count = ::read(report[0], chunk.data(), chunk.size())) > 0;) {
    said.append(chunk.data(), static_cast<std::size_t>(count));
  }
  ::close(report[0]);
  if (trapped && WIFEXITED(status) && WEXITSTATUS(status) == madeStatus) {
    return *trapped;
  }
  const std::size_t told = said.rfind(trappedCall);
  if (!WIFEXITED(status) || WEXITSTATUS(status) != trappedStatus || told == std::string::npos) {
    return std::nullopt;
  }
  return std::stol(said.substr(told + trappedCall.size()));
}

// A call's name, as <sys/syscall.h> has it, and its number.
std::string callNamed(long number) {
  return system_call_names::namesOf(number) + " (" + std::to_string(number) + ")";
}

class StdioSandboxAllows : public StdioSandbox, public ::testing::WithParamInterface<LibraryCall> {};

TEST_P(StdioSandboxAllows, TheGamesCallThroughTheCLibrary) {
  const int status = statusAfterTheCall(GetParam(), guessing_game::enterStdioSandbox, STDERR_FILENO);
  if (WIFSIGNALED(status) && WTERMSIG(status) == SIGSYS) {
    const std::optional<long> killed = trappedCallOf(GetParam());
    ADD_FAILURE() << "the C library's " << GetParam().name << " made the system call "
                  << (killed ? callNamed(*killed) : "that the trapping filter did not tell")
                  << ", which the filter kills";
  } else {
    EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0) << "wait status " << status;
  }
}

std::string libraryCallName(const ::testing::TestParamInfo<LibraryCall>& info) { return info.param.name; }

volatile std::sig_atomic_t confined = 0;
volatile std::sig_atomic_t handledWhileConfined = 0;

void onAlarm(int /*signal*/) { handledWhileConfined = confined; }

void onAlarmWithInformation(int signal, siginfo_t* /*information*/, void* /*context*/) { onAlarm(signal); }

// A timer that rings every few milliseconds, set before the sandbox is
// entered, with a handler installed as `flags` say: the C library returns
// from each kind through its own call where the interface has two
// (sigreturn and rt_sigreturn).
bool ringWithAHandler(int flags) {
  struct sigaction action {};
  if ((flags & SA_SIGINFO) != 0) {
    action.sa_sigaction = onAlarmWithInformation;
  } else {
    action.sa_handler = onAlarm;
  }
  action.sa_flags = flags;
  constexpr timeval period{0, 10'000};
  const itimerval ringing{period, period};
  return ::sigaction(SIGALRM, &action, nullptr) == 0 && ::setitimer(ITIMER_REAL, &ringing, nullptr) == 0;
}

// Waits inside the sandbox until a signal arrived there and its handler
// returned; once the waiting byte is read, nothing arrives on standard
// input, and each signal ends the wait.
bool waitForASignalHandled() {
  confined = 1;
  char byte = 0;
  pollfd entry{STDIN_FILENO, POLLIN, 0};
  if (::read(STDIN_FILENO, &byte, 1) != 1) {
    return false;
  }
  while (handledWhileConfined == 0) {
    if (::poll(&entry, 1, -1) != -1 || errno != EINTR) {
      return false;
    }
  }
  return true;
}

// The game's own calls (src/console/), its loader's debugging lines
// (LD_DEBUG: writev, and getpid to start them), the return from a signal
// handler and the end of main.
const std::vector<LibraryCall> gamesLibraryCalls{
    {"read",
     [] {
       char byte = 0;
       return ::read(STDIN_FILENO, &byte, 1) == 1 && byte == 'i';
     }},
    {"poll",
     [] {
       pollfd entry{STDIN_FILENO, POLLIN, 0};
       return ::poll(&entry, 1, -1) == 1 && (entry.revents & POLLIN) != 0;
     }},
    {"write", [] { return ::write(STDOUT_FILENO, "o", 1) == 1; }},
    {"writeOnStandardError", [] { return ::write(STDERR_FILENO, "e", 1) == 1; }},
    {"writev",
     [] {
       std::array<char, 2> line{'v', '\n'};
       std::array<iovec, 1> part{{{line.data(), line.size()}}};
       return ::writev(STDERR_FILENO, part.data(), part.size()) == 2;
     }},
    {"getpid", [] { return ::getpid() > 0; }},
    // The return from a signal handler that a library loaded into the game
    // may have installed.
    {"returnFromAPlainSignalHandler", waitForASignalHandled, [] { return ringWithAHandler(0); }},
    {"returnFromASignalHandlerWithInformation", waitForASignalHandled,
     [] { return ringWithAHandler(SA_SIGINFO); }},
    // The C library's _exit ends the process with exit_group, and with exit
    // where that fails.
    {"exitThroughExit",
     []() -> bool {
       ::syscall(SYS_exit, 0);
       return false;
     }},
    // Returning from main: the exit handlers, then _exit. The game has no
    // exit handlers of its own and no heap; this program's (GoogleTest frees
    // its tests at exit) must not hand the heap's top back with brk.
    {"exit",
     []() -> bool {
       ::mallopt(M_TRIM_THRESHOLD, std::numeric_limits<int>::max());
       std::exit(0);
     }},
};

INSTANTIATE_TEST_SUITE_P(Calls, StdioSandboxAllows, ::testing::ValuesIn(gamesLibraryCalls), libraryCallName);

// The call the filter allows that none of the game's calls makes: the kernel
// makes it to go on with a poll that a stop broke off.
const std::set<long> callsMadeOtherwise{SYS_restart_syscall};

// Each call the filter lets through is one that a C library function of the
// game's makes, which the filter then stops when told to trap it: a call
// allowed by its name alone, as fstat where glibc's fstat makes newfstatat,
// would let through nothing the game needs.
TEST_F(StdioSandbox, AllowsOnlyCallsThatTheGamesLibraryCallsMake) {
  constexpr std::array<std::uint64_t, 1> firstArgument{STDIN_FILENO};
  for (const auto& allowed : filter_verdicts::verdictsOnCallsNotKilled(
           guessing_game::auditArchitecture, guessing_game::firstCallNumber, firstArgument)) {
    const std::uint32_t number = allowed.first;
    if (callsMadeOtherwise.contains(number)) {
      continue;
    }
    EXPECT_TRUE(
        std::any_of(gamesLibraryCalls.begin(), gamesLibraryCalls.end(),
                    [number](const LibraryCall& call) { return trappedCallOf(call, number) == number; }))
        << "the filter allows " << callNamed(number) << ", which none of StdioSandboxAllows's calls makes";
  }
}

// A call of the console's on a descriptor the filter does not allow it: one
// of the console's that the game uses otherwise, or a file it inherited.
struct CallOnAnotherDescriptor {
  std::string name;
  int descriptor;
  std::function<long(int descriptor)> call;
};

void PrintTo(const CallOnAnotherDescriptor& other, std::ostream* output) { *output << other.name; }

// Exits 0 if the call on `file`, put at the case's descriptor and made
// inside the sandbox, failed with EBADF and the process lives on.
[[noreturn]] void callOnAnotherDescriptorInsideTheSandbox(const CallOnAnotherDescriptor& other, int file) {
  if (::dup2(file, other.descriptor) != other.descriptor || !guessing_game::enterStdioSandbox()) {
    std::_Exit(2);
  }
  const long result = other.call(other.descriptor);
  std::_Exit(result == -1 && errno == EBADF ? 0 : 3);
}

class StdioSandboxRefuses : public StdioSandbox,
                            public ::testing::WithParamInterface<CallOnAnotherDescriptor> {};

// The file is open for reading and writing and holds a byte, so that only the
// filter can make the call fail; after it, the file still holds that byte.
TEST_P(StdioSandboxRefuses, TheCallOnThatDescriptor) {
  const int file = ::memfd_create("inherited", MFD_CLOEXEC);
  ASSERT_GE(file, 0) << std::strerror(errno);
  ASSERT_EQ(::pwrite(file, "f", 1, 0), 1);
  EXPECT_EXIT(callOnAnotherDescriptorInsideTheSandbox(GetParam(), file), ::testing::ExitedWithCode(0), "");
  std::array<char, 2> held{};
  EXPECT_EQ(::pread(file, held.data(), held.size(), 0), 1);
  EXPECT_EQ(held[0], 'f') << "the confined child wrote to the file";
  ::close(file);
}

std::string callOnAnotherDescriptorName(const ::testing::TestParamInfo<CallOnAnotherDescriptor>& info) {
  return info.param.name;
}

long readOn(int descriptor) {
  char byte = 0;
  return static_cast<long>(::read(descriptor, &byte, 1));
}

long writeOn(int descriptor) { return static_cast<long>(::write(descriptor, "w", 1)); }

long writevOn(int descriptor) {
  std::array<char, 1> byte{'v'};
  std::array<iovec, 1> part{{{byte.data(), byte.size()}}};
  return static_cast<long>(::writev(descriptor, part.data(), part.size()));
}

// The first descriptor past the console's, where an inherited file would be.
constexpr int inheritedFile = STDERR_FILENO + 1;

// The game reads only standard input, and writes only standard output and
// error.
INSTANTIATE_TEST_SUITE_P(
    Calls, StdioSandboxRefuses,
    ::testing::Values(CallOnAnotherDescriptor{"readOfStandardOutput", STDOUT_FILENO, readOn},
                      CallOnAnotherDescriptor{"readOfStandardError", STDERR_FILENO, readOn},
                      CallOnAnotherDescriptor{"readOfAnInheritedFile", inheritedFile, readOn},
                      CallOnAnotherDescriptor{"writeOfStandardInput", STDIN_FILENO, writeOn},
                      CallOnAnotherDescriptor{"writeOfAnInheritedFile", inheritedFile, writeOn},
                      CallOnAnotherDescriptor{"writevOfStandardInput", STDIN_FILENO, writevOn},
                      CallOnAnotherDescriptor{"writevOfAnInheritedFile", inheritedFile, writevOn}),
    callOnAnotherDescriptorName);

// The fields of /proc/PID/status of a child that has entered the sandbox,
// read while it waits there.
std::map<std::string, std::string> statusInsideTheSandbox() {
  std::array<int, 2> told{};
  std::array<int, 2> released{};
  if (::pipe(told.data()) != 0 || ::pipe(released.data()) != 0) {
    ADD_FAILURE() << "pipe: " << std::strerror(errno);
    return {};
  }
  const pid_t child = ::fork();
  if (child == 0) {
    char byte = 'c';
    if (::dup2(released[0], STDIN_FILENO) != STDIN_FILENO ||
        ::dup2(told[1], STDOUT_FILENO) != STDOUT_FILENO) {
      std::_Exit(2);
    }
    // The end of input comes only once no other copy of the writer is open.
    for (const int end : {told[0], told[1], released[0], released[1]}) {
      ::close(end);
    }
    if (!guessing_game::enterStdioSandbox()) {
      std::_Exit(2);
    }
    // Says it is confined, then waits for the end of its input.
    const bool said = ::write(STDOUT_FILENO, &byte, 1) == 1;
    std::_Exit(said && ::read(STDIN_FILENO, &byte, 1) == 0 ? 0 : 3);
  }
  ::close(told[1]);
  ::close(released[0]);
  std::map<std::string, std::string> fields;
  char byte = 0;
  if (child < 0 || ::read(told[0], &byte, 1) != 1) {
    ADD_FAILURE() << "the child did not confine itself";
  } else {
    std::ifstream status("/proc/" + std::to_string(child) + "/status");
    for (std::string line; std::getline(status, line);) {
      if (const std::size_t colon = line.find(":\t"); colon != std::string::npos) {
        fields[line.substr(0, colon)] = line.substr(colon + 2);
      }
    }
  }
  ::close(released[1]);
  ::close(told[0]);
  int status = 0;
  if (child > 0 &&
      (::waitpid(child, &status, 0) != child || !WIFEXITED(status) || WEXITSTATUS(status) != 0)) {
    ADD_FAILURE() << "the confined child did not exit 0: status " << status;
  }
  return fields;
}

// Without no_new_privs an unprivileged process cannot load the filter, but
// root can: only the process's status tells.
TEST_F(StdioSandbox, LeavesTheProcessNoWayToGainPrivileges) {
  std::map<std::string, std::string> fields = statusInsideTheSandbox();
  EXPECT_EQ(fields["NoNewPrivs"], "1");
  EXPECT_EQ(fields["Seccomp"], "2") << "2 is filter mode";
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
        // What a C library's streams ask of a file, each through a system
        // call that need not be its namesake.
        ForbiddenCall{"open", [](pid_t) { return static_cast<long>(::open("/dev/null", O_RDONLY)); }},
        ForbiddenCall{"fstat",
                      [](pid_t) {
                        struct stat status {};
                        return static_cast<long>(::fstat(STDIN_FILENO, &status));
                      }},
        ForbiddenCall{"lseek", [](pid_t) { return static_cast<long>(::lseek(STDIN_FILENO, 0, SEEK_CUR)); }},
        ForbiddenCall{"close", [](pid_t) { return static_cast<long>(::close(STDIN_FILENO)); }},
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

#if defined(__x86_64__)
// x32 numbers its calls as x86-64 does, with bit 30 set; the calls of an x32
// build carry it in their numbers, an x86-64 build's do not.
constexpr long x32Bit = __X32_SYSCALL_BIT;
constexpr long otherX86_64Write = SYS_write ^ x32Bit;

// The same kernel serves i386's interface and the other of x86-64's two
// numberings; the filter must judge those calls by what they are, not by a
// number that happens to be allowed to the game's own.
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
                             // write as the other numbering has it: x32's on x86-64, x86-64's
                             // on x32.
                             ForbiddenCall{
                                 guessing_game::firstCallNumber == 0 ? "x32Write" : "x86_64Write",
                                 [](pid_t) { return ::syscall(otherX86_64Write, STDOUT_FILENO, "", 0); }}),
                         nameOf);
#endif

// The first argument each call is tried with: the console's descriptors, one
// the game does not use, -1 as a 64-bit register holds it, and one whose low
// 32 bits are standard output's, which is what the kernel takes it for.
constexpr std::uint64_t standardOutputInTheLowWord = (std::uint64_t{1} << 32) + 1;
constexpr std::array<std::uint64_t, 6> firstArgumentsTried{
    0, 1, 2, 3, ~std::uint64_t{0}, standardOutputInTheLowWord,
};

// One system-call interface of the kernel that runs the game: the call
// numbers it sends the filter, from `firstNumber` on, and whether the filter
// lets the game's calls through it.
struct CallInterface {
  std::string name;
  std::uint32_t architecture;
  std::uint32_t firstNumber;
  bool native;
};

void PrintTo(const CallInterface& interface, std::ostream* output) { *output << interface.name; }

class StdioSandboxFilter : public ::testing::TestWithParam<CallInterface> {};

// The filter does what its table says, on every call number: each call of
// the table is allowed with the first arguments whose low word names one of
// its descriptors and fails with EBADF with any other; every other call, and
// every call of another interface, kills the process. Which calls the table
// holds, StdioSandboxAllows and AllowsOnlyCallsThatTheGamesLibraryCallsMake
// hold to what the game's C library makes.
TEST_P(StdioSandboxFilter, DoesWhatItsTableSaysAndKillsAtAnyOtherCall) {
  std::map<std::uint32_t, filter_verdicts::Verdicts> expected;
  if (GetParam().native) {
    for (const guessing_game::AllowedCall& allowed : guessing_game::stdioSandboxAllowedCalls()) {
      for (const std::uint64_t argument : firstArgumentsTried) {
        const auto descriptor = static_cast<std::uint32_t>(argument);
        expected[allowed.number].push_back(
            descriptor >= allowed.lowest && descriptor <= allowed.highest ? "allow" : "EBADF");
      }
    }
  }
  EXPECT_EQ(filter_verdicts::verdictsOnCallsNotKilled(GetParam().architecture, GetParam().firstNumber,
                                                      firstArgumentsTried),
            expected);
}

std::string interfaceName(const ::testing::TestParamInfo<CallInterface>& info) { return info.param.name; }

// The machine's own interface, and on x86-64 the two others its kernel serves
// the process: the other numbering of x86-64's calls (x32's numbers its calls
// from bit 30 on), and i386's, which numbers them its own way.
std::vector<CallInterface> callInterfaces() {
#if defined(__x86_64__)
  constexpr std::uint32_t otherFirst = guessing_game::firstCallNumber ^ x32Bit;
  return {
      {"Native", guessing_game::auditArchitecture, guessing_game::firstCallNumber, true},
      {otherFirst == 0 ? "X86_64" : "X32", AUDIT_ARCH_X86_64, otherFirst, false},
      {"I386", AUDIT_ARCH_I386, 0, false},
  };
#else
  return {{"Native", guessing_game::auditArchitecture, guessing_game::firstCallNumber, true}};
#endif
}

INSTANTIATE_TEST_SUITE_P(Interfaces, StdioSandboxFilter, ::testing::ValuesIn(callInterfaces()),
                         interfaceName);

} // namespace
