// The only process of the kernel test's machine. It shows what only the
// architecture's own kernel can: the unit tests pass there with none
// skipped, the game is confined by its filter while it waits, every scripted
// game ends well on a pipe and on a terminal, and the secret is the one drawn
// from the clock past 2038. It prints one result line per check on the
// console and powers the machine off; the host reads the lines. The console
// suite checks each ending's exact dialogue.

#include "known_secrets.hpp"
#include "transcript.hpp"

#include <array>
#include <cerrno>
#include <chrono>
#include <cstdint>
#include <cstdlib>
#include <ctime>
#include <fcntl.h>
#include <fstream>
#include <limits>
#include <optional>
#include <poll.h>
#include <stdexcept>
#include <string>
#include <string_view>
#include <sys/mount.h>
#include <sys/reboot.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <termios.h>
#include <thread>
#include <unistd.h>
#include <vector>

namespace {

constexpr auto deadline = std::chrono::seconds(20);
constexpr auto pollInterval = std::chrono::milliseconds(5);
constexpr int confinedByAFilter = 2;
// 2040-01-01 plus 12,345 s: where the clock stands from boot on.
constexpr std::time_t bootSecond = 2'208'988'800 + 12'345;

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

void setClock(std::time_t second) {
  const timespec time{second, 0};
  requireCall(::clock_settime(CLOCK_REALTIME, &time) == 0, "cannot set the clock");
}

void closeIfOpen(int& fileDescriptor) {
  if (fileDescriptor >= 0) {
    ::close(fileDescriptor);
    fileDescriptor = -1;
  }
}

struct Pipe {
  Pipe() {
    std::array<int, 2> ends{};
    requireCall(::pipe2(ends.data(), O_CLOEXEC) == 0, "cannot make a pipe");
    reader = ends[0];
    writer = ends[1];
  }
  Pipe(const Pipe&) = delete;
  Pipe& operator=(const Pipe&) = delete;
  ~Pipe() {
    closeIfOpen(reader);
    closeIfOpen(writer);
  }
  int reader = -1;
  int writer = -1;
};

pid_t start(const char* program, int input, int output, int errors) {
  const pid_t pid = ::fork();
  if (pid == 0) {
    ::setsid();
    ::dup2(input, STDIN_FILENO);
    ::dup2(output, STDOUT_FILENO);
    ::dup2(errors, STDERR_FILENO);
    const std::array<const char*, 2> argv{program, nullptr};
    const std::array<const char*, 1> environment{nullptr};
    ::execve(program, const_cast<char* const*>(argv.data()), const_cast<char* const*>(environment.data()));
    std::_Exit(127);
  }
  requireCall(pid > 0, "cannot fork");
  return pid;
}

std::string exitDescription(int waitStatus) {
  if (WIFEXITED(waitStatus)) {
    return "exit status " + std::to_string(WEXITSTATUS(waitStatus));
  }
  return WIFSIGNALED(waitStatus) ? "killed by signal " + std::to_string(WTERMSIG(waitStatus)) : "stopped";
}

// What has arrived within the timeout, nothing at the end or when a
// terminal's other side is gone, which reports an error.
std::optional<std::string> readSome(int fileDescriptor, int timeoutMilliseconds) {
  pollfd entry{fileDescriptor, POLLIN, 0};
  if (::poll(&entry, 1, timeoutMilliseconds) <= 0) {
    return std::string();
  }
  std::array<char, 4096> buffer{};
  const ssize_t count = ::read(fileDescriptor, buffer.data(), buffer.size());
  if (count <= 0) {
    return std::nullopt;
  }
  return std::string(buffer.data(), static_cast<std::size_t>(count));
}

// What has arrived so far.
std::string readAll(int fileDescriptor) {
  std::string text;
  for (std::optional<std::string> chunk; (chunk = readSome(fileDescriptor, 0)) && !chunk->empty();) {
    text += *chunk;
  }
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

struct Console {
  std::string_view name;
  bool terminal;
  bool nonBlocking;
};

struct GameEnd {
  std::string output;
  std::string errors;
  int waitStatus;
};

// A pseudo-terminal with echo off: what is typed is not shown.
struct Terminal {
  Terminal() {
    master = ::posix_openpt(O_RDWR | O_NOCTTY | O_CLOEXEC);
    requireCall(master >= 0 && ::grantpt(master) == 0 && ::unlockpt(master) == 0,
                "cannot open a pseudo-terminal");
    slave = ::open(::ptsname(master), O_RDWR | O_NOCTTY | O_CLOEXEC);
    requireCall(slave >= 0, "cannot open the pseudo-terminal's slave");
    termios attributes{};
    requireCall(::tcgetattr(slave, &attributes) == 0, "cannot read the terminal's attributes");
    attributes.c_lflag &= ~static_cast<tcflag_t>(ECHO);
    requireCall(::tcsetattr(slave, TCSANOW, &attributes) == 0, "cannot turn the terminal's echo off");
  }
  Terminal(const Terminal&) = delete;
  Terminal& operator=(const Terminal&) = delete;
  ~Terminal() {
    closeIfOpen(master);
    closeIfOpen(slave);
  }
  int master = -1;
  int slave = -1;
};

const std::string opening = transcript::left(3) + transcript::prompt;

// A started game, killed if it is still running when a check gives up on it.
class Game {
public:
  explicit Game(pid_t pid) : pid_(pid) {}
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

void waitUntilWaiting(const Game& game) {
  const auto end = std::chrono::steady_clock::now() + deadline;
  for (std::string state; (state = statusField(game.pid(), "State")).front() != 'S';) {
    require(state.front() != 'Z', "the game ended instead of waiting for input");
    require(std::chrono::steady_clock::now() < end, "the game does not wait for input: state " + state);
    std::this_thread::sleep_for(pollInterval);
  }
}

std::string withoutCarriageReturns(std::string text) {
  std::erase(text, '\r');
  return text;
}

// Plays the script once the game has shown its opening and waits for input,
// which it must do inside its filter, then ends the input.
GameEnd play(const Console& console, std::string_view script) {
  Pipe errors;
  Pipe input;
  Pipe output;
  std::optional<Terminal> terminal;
  if (console.terminal) {
    terminal.emplace();
  }
  const int gameInput = terminal ? terminal->slave : input.reader;
  if (console.nonBlocking) {
    requireCall(::fcntl(gameInput, F_SETFL, ::fcntl(gameInput, F_GETFL) | O_NONBLOCK) == 0,
                "cannot make the input non-blocking");
  }
  Game game(start("/guessing-game", gameInput, terminal ? terminal->slave : output.writer, errors.writer));
  // The game alone holds its sides now: they end once it exits.
  if (terminal) {
    closeIfOpen(terminal->slave);
  }
  closeIfOpen(input.reader);
  closeIfOpen(output.writer);
  closeIfOpen(errors.writer);
  const int reader = terminal ? terminal->master : output.reader;

  std::string shown;
  bool outputEnded = false;
  const auto end = std::chrono::steady_clock::now() + deadline;
  while (!outputEnded && withoutCarriageReturns(shown).size() < opening.size() &&
         std::chrono::steady_clock::now() < end) {
    const std::optional<std::string> more = readSome(reader, 100);
    outputEnded = !more;
    shown += more.value_or("");
  }
  shown = withoutCarriageReturns(shown);
  if (outputEnded) {
    throw std::runtime_error("the game ended before it waited for input, " +
                             exitDescription(game.waitForExit()) + ", having shown \"" + shown + "\"");
  }
  require(shown == opening, "not the opening alone before the game waits: \"" + shown + "\"");
  waitUntilWaiting(game);
  const std::string seccomp = statusField(game.pid(), "Seccomp");
  require(std::stoi(seccomp) == confinedByAFilter, "not confined while it waits: Seccomp " + seccomp);
  // The input ends with Ctrl-D at the start of a line on a terminal.
  const std::string typed = std::string(script) + (terminal ? "\x04" : "");
  const int writer = terminal ? terminal->master : input.writer;
  requireCall(::write(writer, typed.data(), typed.size()) == static_cast<ssize_t>(typed.size()),
              "cannot type");
  closeIfOpen(input.writer);
  GameEnd ended{};
  ended.waitStatus = game.waitForExit();
  // The terminal shows each line feed as a carriage return and a line feed.
  ended.output = shown + withoutCarriageReturns(readAll(reader));
  ended.errors = readAll(errors.reader);
  return ended;
}

void requireEndedWell(const GameEnd& game) {
  require(WIFEXITED(game.waitStatus) && WEXITSTATUS(game.waitStatus) == 0, exitDescription(game.waitStatus));
  require(game.errors.empty(), "standard error: " + game.errors);
  require(game.output.ends_with(transcript::over),
          "no " + transcript::over + "at the end of: " + game.output);
}

// The dialogue of guessing 0, 1, 2 and 3 in turn, which ends with a win or
// with the third wrong guess, for each secret.
const std::array<std::string, 4> everyNumberDialogues{
    opening + transcript::win + transcript::over,
    opening + transcript::wrong(2) + transcript::prompt + transcript::win + transcript::over,
    opening + transcript::wrong(2) + transcript::prompt + transcript::wrong(1) + transcript::prompt +
        transcript::win + transcript::over,
    opening + transcript::wrong(2) + transcript::prompt + transcript::wrong(1) + transcript::prompt +
        transcript::wrong(0) + transcript::over,
};

struct Script {
  std::string_view name;
  std::string_view typed;
  // Its dialogue for each secret, where the test checks it.
  const std::array<std::string, 4>* dialogues = nullptr;
};

// Each ends whatever the secret; played at every known secret, they reach
// every ending: a win at once and after wrong guesses, three wrong guesses,
// "no", and the end of input at a guess and at the question.
constexpr std::array scripts{
    Script{"every-number", "0\nyes\n1\nyes\n2\nyes\n3\n", &everyNumberDialogues},
    Script{"no-after-each-guess", "0\nno\n1\nno\n2\nno\n3\n"},
    Script{"ignored-then-every-number", "7\n-1\nabc\n99999999999\n0\nyes\n1\nyes\n2\nyes\n3\n"},
    Script{"end-of-input-at-a-guess", ""},
    Script{"end-of-input-after-a-guess", "0\n"},
};

constexpr std::array consoles{
    Console{"pipe", false, false},
    Console{"terminal", true, false},
    Console{"non-blocking-pipe", false, true},
    Console{"non-blocking-terminal", true, true},
};

// Plays the script on the console within each known second past 2038, the
// clock set to its start, and again should the second change meanwhile.
std::string playAtEveryKnownSecond(const Console& console, const Script& script) {
  int games = 0;
  for (const known_secrets::Draw& draw : known_secrets::draws) {
    if (draw.second <= std::numeric_limits<std::int32_t>::max()) {
      continue;
    }
    GameEnd game{};
    for (int attempt = 0;; ++attempt) {
      setClock(draw.second);
      game = play(console, script.typed);
      if (std::time(nullptr) == draw.second) {
        break;
      }
      require(attempt < 3, "the game took a second or more at every attempt");
    }
    ++games;
    requireEndedWell(game);
    if (script.dialogues != nullptr) {
      require(game.output == script.dialogues->at(static_cast<std::size_t>(draw.secret)),
              "not the secret " + std::to_string(draw.secret) + " of second " + std::to_string(draw.second) +
                  ": " + game.output);
    }
  }
  return std::to_string(games) + " games past 2038, confined" +
         (script.dialogues != nullptr ? ", each the clock's secret" : "");
}

GameEnd playUnattended(int input, int output) {
  Pipe outputPipe;
  Pipe errors;
  Game game(start("/guessing-game", input, output >= 0 ? output : outputPipe.writer, errors.writer));
  closeIfOpen(outputPipe.writer);
  closeIfOpen(errors.writer);
  GameEnd ended{};
  ended.waitStatus = game.waitForExit();
  ended.output = readAll(outputPipe.reader);
  ended.errors = readAll(errors.reader);
  return ended;
}

void playOnUnusableConsoles() {
  check("unreadable-input", [] {
    int directory = ::open("/", O_RDONLY | O_CLOEXEC);
    requireCall(directory >= 0, "cannot open /");
    const GameEnd game = playUnattended(directory, -1);
    closeIfOpen(directory);
    requireEndedWell(game);
    return std::string();
  });
  check("unwritable-output", [] {
    Pipe script;
    constexpr std::string_view guesses = "0 1 2 3";
    requireCall(::write(script.writer, guesses.data(), guesses.size()) ==
                    static_cast<ssize_t>(guesses.size()),
                "cannot write the script");
    closeIfOpen(script.writer);
    int full = ::open("/dev/full", O_WRONLY | O_CLOEXEC);
    requireCall(full >= 0, "cannot open /dev/full");
    const GameEnd game = playUnattended(script.reader, full);
    closeIfOpen(full);
    require(game.errors == "guessing-game: cannot write to standard output\n",
            "standard error: " + game.errors);
    require(WIFEXITED(game.waitStatus) && WEXITSTATUS(game.waitStatus) == 1,
            exitDescription(game.waitStatus));
    return std::string();
  });
}

// Runs the unit tests with their output on the console; passes if all pass
// and none skipped itself, as a sandbox test does where the kernel refuses
// the filter.
std::string runUnitTests() {
  Pipe output;
  const pid_t pid = start("/guessing_game_tests", STDIN_FILENO, output.writer, output.writer);
  closeIfOpen(output.writer);
  std::string text;
  std::array<char, 4096> buffer{};
  for (ssize_t count = 0; (count = ::read(output.reader, buffer.data(), buffer.size())) > 0;) {
    ::write(STDOUT_FILENO, buffer.data(), static_cast<std::size_t>(count));
    text.append(buffer.data(), static_cast<std::size_t>(count));
  }
  int status = 0;
  requireCall(::waitpid(pid, &status, 0) == pid, "cannot wait for the unit tests");
  require(WIFEXITED(status) && WEXITSTATUS(status) == 0, exitDescription(status));
  require(text.find("[  SKIPPED ]") == std::string::npos, "some skipped");
  constexpr std::string_view passedMark = "[  PASSED  ] ";
  const std::size_t passed = text.rfind(passedMark);
  require(passed != std::string::npos, "no count of passed tests");
  const std::size_t count = passed + passedMark.size();
  return text.substr(count, text.find(' ', count) - count) + " passed, none skipped";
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
    return "the clock set to " + std::to_string(bootSecond);
  });
  if (failures == 0) {
    check("unit-tests", runUnitTests);
    for (const Console& console : consoles) {
      for (const Script& script : scripts) {
        check(std::string(console.name) + " " + std::string(script.name),
              [&] { return playAtEveryKnownSecond(console, script); });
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
