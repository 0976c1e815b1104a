// The only process of the kernel test's machine. It shows what only a kernel
// of the architecture can: the unit tests pass there with none skipped, and
// each script of tests/data/endings.json, played on a pipe and on a terminal with
// the clock set past 2038 to a second of each secret, typed as the file has
// it for that secret, waits inside the game's filter and ends as the file
// says. The program suites check the
// dialogues themselves. It prints one result line a check on the console and
// powers the machine off; the host reads the lines.

#include "known_secrets.hpp"
#include "transcript.hpp"

#include <algorithm>
#include <array>
#include <cerrno>
#include <chrono>
#include <cstdint>
#include <cstdlib>
#include <ctime>
#include <fcntl.h>
#include <fstream>
#include <limits>
#include <poll.h>
#include <stdexcept>
#include <string>
#include <string_view>
#include <sys/auxv.h>
#include <sys/mount.h>
#include <sys/reboot.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <termios.h>
#include <thread>
#include <unistd.h>
#include <utility>

namespace {

struct Script {
  std::string_view name;
  // What the player types, for each secret from the lowest up.
  std::array<std::string_view, known_secrets::secretCount> inputs;
  // What the game's output ends with, whatever the secret.
  std::string_view end;
};

constexpr std::array scripts{
#include "endings.inc"
};

constexpr auto deadline = std::chrono::seconds(20);
constexpr auto pollInterval = std::chrono::milliseconds(5);
constexpr int confinedByAFilter = 2;
// Where the clock stands from boot on: where the search for the secrets' seconds starts.
constexpr std::time_t bootSecond = known_secrets::firstSearchedSecond;
const std::string opening = transcript::left(transcript::wrongGuesses) + transcript::prompt;

using SecretSeconds = std::array<std::time_t, known_secrets::secretCount>;

int failures = 0;
int checks = 0;

// The text with its line ends shown, to fit on one line.
std::string escaped(std::string_view text) {
  std::string result;
  for (const char c : text) {
    result += c == '\n' ? "\\n" : c == '\r' ? "\\r" : std::string(1, c);
  }
  return result;
}

void report(const std::string& name, bool passed, const std::string& detail) {
  ++checks;
  failures += passed ? 0 : 1;
  // One write a line, so that the kernel's messages cannot split it.
  const std::string line = "guessing-game-kernel: " + std::string(passed ? "ok " : "FAIL ") + name +
                           (detail.empty() ? "" : ": " + escaped(detail)) + "\n";
  ::write(STDOUT_FILENO, line.data(), line.size());
}

template <typename Check> void check(const std::string& name, const Check& body) {
  try {
    report(name, true, body());
  } catch (const std::exception& error) {
    report(name, false, error.what());
  }
}

void require(bool holds, const std::string& what) {
  if (!holds) {
    throw std::runtime_error(what);
  }
}

// A system call's failure, with its errno.
void requireCall(bool done, const std::string& what) {
  require(done, what + " (errno " + std::to_string(errno) + ")");
}

class Descriptor {
public:
  Descriptor() = default;
  explicit Descriptor(int number) : number_(number) {}
  Descriptor(const Descriptor&) = delete;
  Descriptor& operator=(const Descriptor&) = delete;
  Descriptor(Descriptor&& other) noexcept : number_(std::exchange(other.number_, -1)) {}
  Descriptor& operator=(Descriptor&&) = delete;
  ~Descriptor() { close(); }
  [[nodiscard]] int get() const { return number_; }
  void close() {
    if (number_ >= 0) {
      ::close(std::exchange(number_, -1));
    }
  }

private:
  int number_ = -1;
};

// The reading end, then the writing end.
std::pair<Descriptor, Descriptor> makePipe() {
  std::array<int, 2> ends{};
  requireCall(::pipe2(ends.data(), O_CLOEXEC) == 0, "cannot make a pipe");
  return {Descriptor(ends[0]), Descriptor(ends[1])};
}

Descriptor duplicate(const Descriptor& original) {
  Descriptor copy(::fcntl(original.get(), F_DUPFD_CLOEXEC, 0));
  requireCall(copy.get() >= 0, "cannot duplicate a descriptor");
  return copy;
}

// The game's sides of its console and the player's.
struct Console {
  Descriptor gameInput;
  Descriptor gameOutput;
  Descriptor typed;
  Descriptor shown;
  bool terminal = false;
};

Console pipes() {
  auto [gameInput, typed] = makePipe();
  auto [shown, gameOutput] = makePipe();
  return {std::move(gameInput), std::move(gameOutput), std::move(typed), std::move(shown)};
}

// A pseudo-terminal with echo off, whose one side is the game's input and
// output.
Console terminal() {
  Descriptor master(::posix_openpt(O_RDWR | O_NOCTTY | O_CLOEXEC));
  requireCall(master.get() >= 0 && ::grantpt(master.get()) == 0 && ::unlockpt(master.get()) == 0,
              "cannot open a pseudo-terminal");
  Descriptor slave(::open(::ptsname(master.get()), O_RDWR | O_NOCTTY | O_CLOEXEC));
  requireCall(slave.get() >= 0, "cannot open the pseudo-terminal's slave");
  termios attributes{};
  const bool attributesRead = ::tcgetattr(slave.get(), &attributes) == 0;
  attributes.c_lflag &= ~static_cast<tcflag_t>(ECHO);
  requireCall(attributesRead && ::tcsetattr(slave.get(), TCSANOW, &attributes) == 0,
              "cannot turn the terminal's echo off");
  Descriptor gameInput = duplicate(slave);
  Descriptor typed = duplicate(master);
  return {std::move(gameInput), std::move(slave), std::move(typed), std::move(master), true};
}

void setClock(std::time_t second) {
  const timespec time{second, 0};
  requireCall(::clock_settime(CLOCK_REALTIME, &time) == 0, "cannot set the clock");
}

// The clock's second in full: x32's time() gives only its low 32 bits past
// 2038, which are all the game's draw takes of it.
std::time_t clockSecond() {
  timespec now{};
  requireCall(std::timespec_get(&now, TIME_UTC) == TIME_UTC, "cannot read the clock");
  return now.tv_sec;
}

std::string exitDescription(int waitStatus) {
  if (WIFEXITED(waitStatus)) {
    return "exit status " + std::to_string(WEXITSTATUS(waitStatus));
  }
  return WIFSIGNALED(waitStatus) ? "killed by signal " + std::to_string(WTERMSIG(waitStatus)) : "stopped";
}

// What has arrived so far, or with `toEnd` everything once no writer is
// left: a pipe then reads its end, and a terminal whose other side is closed
// fails once the rest has been read. A terminal's line ends, "\r\n" there,
// come as "\n".
std::string readFrom(const Descriptor& from, bool toEnd) {
  std::string text;
  std::array<char, 4096> buffer{};
  pollfd entry{from.get(), POLLIN, 0};
  for (ssize_t count = 0; (toEnd || ::poll(&entry, 1, 0) == 1) &&
                          (count = ::read(from.get(), buffer.data(), buffer.size())) > 0;) {
    text.append(buffer.data(), static_cast<std::size_t>(count));
  }
  std::erase(text, '\r');
  return text;
}

std::string statusField(pid_t pid, std::string_view name) {
  std::ifstream status("/proc/" + std::to_string(pid) + "/status");
  for (std::string line; std::getline(status, line);) {
    if (line.starts_with(name) && line.size() > name.size() && line[name.size()] == ':') {
      return line.substr(line.find_first_not_of(":\t ", name.size()));
    }
  }
  throw std::runtime_error("no " + std::string(name) + " in /proc/" + std::to_string(pid) + "/status");
}

// A started game, in a session of its own, killed if it is still running
// when a check gives up on it.
class Game {
public:
  Game(const char* program, const Descriptor& input, const Descriptor& output, const Descriptor& errors)
      : pid_(::fork()) {
    if (pid_ == 0) {
      ::setsid();
      ::dup2(input.get(), STDIN_FILENO);
      ::dup2(output.get(), STDOUT_FILENO);
      ::dup2(errors.get(), STDERR_FILENO);
      const std::array<const char*, 2> argv{program, nullptr};
      const std::array<const char*, 1> environment{nullptr};
      ::execve(program, const_cast<char* const*>(argv.data()), const_cast<char* const*>(environment.data()));
      std::_Exit(127);
    }
    requireCall(pid_ > 0, "cannot fork");
  }
  Game(const Game&) = delete;
  Game& operator=(const Game&) = delete;
  ~Game() {
    if (pid_ > 0) {
      ::kill(pid_, SIGKILL);
      ::waitpid(pid_, nullptr, 0);
    }
  }
  [[nodiscard]] pid_t pid() const { return pid_; }
  // The wait status; past the deadline, the game is killed.
  int waitForExit() {
    const auto end = std::chrono::steady_clock::now() + deadline;
    int status = 0;
    while (::waitpid(pid_, &status, WNOHANG) == 0) {
      require(std::chrono::steady_clock::now() < end, "the game did not exit");
      std::this_thread::sleep_for(pollInterval);
    }
    pid_ = -1;
    return status;
  }

private:
  pid_t pid_;
};

struct Ended {
  std::string output;
  std::string errors;
  int waitStatus;
};

// Plays the script once the game, having shown its opening alone, waits
// inside its filter, and ends the input: on a terminal with Ctrl-D, twice
// within a line.
Ended play(Console console, std::string_view input) {
  auto [errorsShown, errorsWritten] = makePipe();
  Game game("/guessing-game", console.gameInput, console.gameOutput, errorsWritten);
  // The game alone holds its sides now: they end once it exits.
  console.gameInput.close();
  console.gameOutput.close();
  errorsWritten.close();

  std::string shown;
  std::string state;
  const auto end = std::chrono::steady_clock::now() + deadline;
  do {
    std::this_thread::sleep_for(pollInterval);
    shown += readFrom(console.shown, false);
    state = statusField(game.pid(), "State");
  } while (!state.starts_with('Z') && !(state.starts_with('S') && shown.size() >= opening.size()) &&
           std::chrono::steady_clock::now() < end);
  if (state.starts_with('Z')) {
    throw std::runtime_error("the game ended before it waited for input, " +
                             exitDescription(game.waitForExit()) + ", having shown \"" + shown + "\"");
  }
  require(state.starts_with('S'), "the game does not wait for input: state " + state);
  require(shown == opening, "not the opening alone before the game waits: \"" + shown + "\"");
  const std::string seccomp = statusField(game.pid(), "Seccomp");
  require(std::stoi(seccomp) == confinedByAFilter, "not confined while it waits: Seccomp " + seccomp);

  std::string typed(input);
  if (console.terminal) {
    typed += input.empty() || input.ends_with('\n') ? "\x04" : "\x04\x04";
  }
  requireCall(::write(console.typed.get(), typed.data(), typed.size()) == static_cast<ssize_t>(typed.size()),
              "cannot type");
  console.typed.close();
  Ended ended{};
  ended.waitStatus = game.waitForExit();
  ended.output = shown + readFrom(console.shown, true);
  ended.errors = readFrom(errorsShown, true);
  return ended;
}

// Its opening shown, the last line at the end, and status 0.
void requireEndedWell(const Ended& game) {
  require(WIFEXITED(game.waitStatus) && WEXITSTATUS(game.waitStatus) == 0, exitDescription(game.waitStatus));
  require(game.errors.empty(), "standard error: " + game.errors);
  require(game.output.starts_with(opening) && game.output.ends_with(transcript::over),
          "not an opening and an end: \"" + game.output + "\"");
}

// Plays the script on the console within a second past 2038 of each secret,
// as the script has it for that secret, the clock set to the second's start,
// and again should the second change meanwhile.
std::string playAtASecondOfEachSecret(bool onTerminal, const Script& script, const SecretSeconds& seconds) {
  for (std::size_t index = 0; index < seconds.size(); ++index) {
    const std::time_t second = seconds.at(index);
    Ended game{};
    for (int attempt = 0;; ++attempt) {
      setClock(second);
      game = play(onTerminal ? terminal() : pipes(), script.inputs.at(index));
      if (clockSecond() == second) {
        break;
      }
      require(attempt < 3, "the game took a second or more at every attempt");
    }
    requireEndedWell(game);
    require(game.output.ends_with(script.end),
            "not the end \"" + std::string(script.end) + "\" for the secret " +
                std::to_string(transcript::lowestNumber + static_cast<int>(index)) + " of second " +
                std::to_string(second) + ", typed \"" + std::string(script.inputs.at(index)) + "\": \"" +
                game.output + "\"");
  }
  return std::to_string(seconds.size()) +
         " games past 2038, one a secret, confined, each ending as the file says";
}

Ended playUnattended(const Descriptor& input, const Descriptor* output) {
  auto [shown, written] = makePipe();
  auto [errorsShown, errorsWritten] = makePipe();
  Game game("/guessing-game", input, output != nullptr ? *output : written, errorsWritten);
  written.close();
  errorsWritten.close();
  Ended ended{};
  ended.waitStatus = game.waitForExit();
  ended.output = readFrom(shown, true);
  ended.errors = readFrom(errorsShown, true);
  return ended;
}

Descriptor openFile(const char* path, int flags) {
  Descriptor file(::open(path, flags | O_CLOEXEC));
  requireCall(file.get() >= 0, std::string("cannot open ") + path);
  return file;
}

void playOnUnusableConsoles() {
  check("unreadable-input", [] {
    const Ended game = playUnattended(openFile("/", O_RDONLY), nullptr);
    requireEndedWell(game);
    return std::string();
  });
  check("unwritable-output", [] {
    auto [script, typed] = makePipe();
    typed.close();
    const Descriptor full = openFile("/dev/full", O_WRONLY);
    const Ended game = playUnattended(script, &full);
    require(game.errors == transcript::cannotWrite, "standard error: " + game.errors);
    require(WIFEXITED(game.waitStatus) && WEXITSTATUS(game.waitStatus) == 1,
            exitDescription(game.waitStatus));
    return std::string();
  });
}

// Runs the unit tests with their output on the console; passes if all pass
// and none skipped itself, as a sandbox test does where the kernel refuses
// the filter.
std::string runUnitTests() {
  auto [shown, written] = makePipe();
  Game tests("/guessing_game_tests", openFile("/dev/null", O_RDONLY), written, written);
  written.close();
  std::string text;
  std::array<char, 4096> buffer{};
  for (ssize_t count = 0; (count = ::read(shown.get(), buffer.data(), buffer.size())) > 0;) {
    ::write(STDOUT_FILENO, buffer.data(), static_cast<std::size_t>(count));
    text.append(buffer.data(), static_cast<std::size_t>(count));
  }
  const int status = tests.waitForExit();
  require(WIFEXITED(status) && WEXITSTATUS(status) == 0, exitDescription(status));
  require(text.find("[  SKIPPED ]") == std::string::npos, "some skipped");
  constexpr std::string_view passedMark = "[  PASSED  ] ";
  const std::size_t passed = text.rfind(passedMark);
  require(passed != std::string::npos, "no count of passed tests");
  const std::size_t count = passed + passedMark.size();
  return text.substr(count, text.find(' ', count) - count) + " passed, none skipped";
}

// Whether the kernel maps its vDSO, which answers time() without a call
// the filter could see, and none where the command line turns it off.
std::string vdsoState() {
  std::ifstream commandLine("/proc/cmdline");
  bool turnedOff = false;
  for (std::string word; commandLine >> word;) {
    turnedOff = turnedOff || word == "vdso=0" || word == "vdso32=0";
  }
  const bool mapped = ::getauxval(AT_SYSINFO_EHDR) != 0;
  require(!(turnedOff && mapped), "a vDSO, though the command line turns it off");
  return mapped ? "a vDSO" : "no vDSO";
}

bool mountEverything() {
  return ::mount("proc", "/proc", "proc", 0, nullptr) == 0 &&
         ::mount("devtmpfs", "/dev", "devtmpfs", 0, nullptr) == 0 && ::mkdir("/dev/pts", 0755) == 0 &&
         ::mount("devpts", "/dev/pts", "devpts", 0, nullptr) == 0 &&
         ::mount("tmpfs", "/tmp", "tmpfs", 0, nullptr) == 0;
}

} // namespace

int main() {
  check("machine", [] {
    require(mountEverything(), "cannot mount /proc, /dev, /dev/pts and /tmp");
    setClock(bootSecond);
    return "the clock set to " + std::to_string(bootSecond) + ", " + vdsoState();
  });
  const SecretSeconds seconds = known_secrets::secondsOfEverySecret();
  check("secrets", [&] {
    const std::string missing = known_secrets::missingSecrets(seconds);
    require(missing.empty(), missing);
    for (const std::time_t second : seconds) {
      require(second > std::numeric_limits<std::int32_t>::max(),
              "a second before 2038: " + std::to_string(second));
    }
    return "a second for each of the " + std::to_string(seconds.size()) + " secrets, the last " +
           std::to_string(*std::max_element(seconds.begin(), seconds.end()));
  });
  if (failures == 0) {
    check("unit-tests", runUnitTests);
    for (const bool onTerminal : {false, true}) {
      for (const Script& script : scripts) {
        check(std::string(onTerminal ? "terminal " : "pipe ") + std::string(script.name),
              [&] { return playAtASecondOfEachSecret(onTerminal, script, seconds); });
      }
    }
    playOnUnusableConsoles();
  }
  const std::string summary = "guessing-game-kernel: done, " + std::to_string(checks) + " checks, " +
                              std::to_string(failures) + " failed\n";
  ::write(STDOUT_FILENO, summary.data(), summary.size());
  ::sync();
  ::reboot(RB_POWER_OFF);
  return EXIT_FAILURE;
}
