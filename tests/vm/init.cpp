// The first and only process of the test's virtual machine: runs the unit
// tests and plays every ending of the game on the architecture's own
// kernel, prints one result line per check to the console, and powers the
// machine off. The host reads the lines.

#include "endings.hpp"
#include "game_session.hpp"
#include "transcript.hpp"
#include "unit_tests.hpp"
#include "unusable_console.hpp"

#include <array>
#include <cstdio>
#include <cstdlib>
#include <ctime>
#include <exception>
#include <functional>
#include <stdexcept>
#include <string>
#include <sys/mount.h>
#include <sys/reboot.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

namespace {

using vm_check::Transport;

constexpr int confinedByAFilter = 2;
// How many starts playEnding may lose to a change of second before it gives up.
constexpr int attempts = 5;

void report(const std::string& name, bool passed, const std::string& why = {}) {
  // One write a line, so that the kernel's messages cannot split it.
  const std::string line = "guessing-game-vm: " + std::string(passed ? "ok " : "FAIL ") + name +
                           (why.empty() ? "" : ": " + why) + "\n";
  ::write(STDOUT_FILENO, line.data(), line.size());
}

// Turns a std::exception from the body into a FAIL line carrying its message, so one failed check
// does not keep the later ones from running.
void check(const std::string& name, const std::function<void()>& body) {
  try {
    body();
    report(name, true);
  } catch (const std::exception& error) {
    report(name, false, error.what());
  }
}

void require(bool holds, const std::string& what) {
  if (!holds) {
    throw std::runtime_error(what);
  }
}

// The order matters: /dev/pts is made inside the devtmpfs, so /dev must be mounted before it. The
// first failure skips the rest.
bool mountEverything() {
  return ::mount("proc", "/proc", "proc", 0, nullptr) == 0 &&
         ::mount("devtmpfs", "/dev", "devtmpfs", 0, nullptr) == 0 && ::mkdir("/dev/pts", 0755) == 0 &&
         ::mount("devpts", "/dev/pts", "devpts", 0, nullptr) == 0 &&
         ::mount("tmpfs", "/tmp", "tmpfs", 0, nullptr) == 0;
}

// The secret the game draws when it starts within the given second.
int secretFor(std::time_t second) {
  // The same seed gives the same first rand(), so a given second yields one repeatable number from
  // 0 to 3.
  std::srand(static_cast<unsigned>(second));
  return std::rand() % 4;
}

// Decodes a raw wait status: on Linux 256 reads as "exit status 1" and 9 as "killed by signal 9".
std::string exitDescription(int waitStatus) {
  if (WIFEXITED(waitStatus)) {
    return "exit status " + std::to_string(WEXITSTATUS(waitStatus));
  }
  return WIFSIGNALED(waitStatus) ? "killed by signal " + std::to_string(WTERMSIG(waitStatus)) : "stopped";
}

bool exitedWith(int waitStatus, int status) {
  // WIFEXITED must be tested first: a child killed by signal 9 has zero in the exit status bits
  // and would pass for status 0.
  return WIFEXITED(waitStatus) && WEXITSTATUS(waitStatus) == status;
}

void playEnding(Transport transport, bool nonBlocking, const vm_check::Ending& ending) {
  for (int attempt = 1;; ++attempt) {
    const std::time_t started = std::time(nullptr);
    vm_check::GameSession session(transport, nonBlocking);
    session.expect(vm_check::opening());
    // The clock is read before the start and after the opening; only if both agree is the seed
    // known. With 100 before and 101 after, it could be either, so this game is dropped, its
    // session's destructor kills it, and a new one starts. The fifth such start throws.
    if (std::time(nullptr) != started) {
      // The second changed under us: the secret is unknown.
      require(attempt < attempts, "the clock moved on during every start");
      continue;
    }
    const int secret = secretFor(started);
    // Collects the wrong numbers in rising order: secret 2 gives 0, 1, 3. As the secret lies
    // between 0 and 3, exactly three are stored and the index stays in range.
    std::array<int, 3> others{};
    for (int number = 0, index = 0; number < 4; ++number) {
      if (number != secret) {
        others.at(static_cast<std::size_t>(index++)) = number;
      }
    }
    // Seccomp is read as a snapshot, so the game must first have reached its wait for input.
    session.waitUntilWaiting();
    const int mode = session.seccompMode();
    require(mode == confinedByAFilter, "not confined while it waits: Seccomp " + std::to_string(mode));
    for (const vm_check::Step& step : ending.steps(secret, others)) {
      session.waitUntilWaiting();
      session.type(step.typed);
      if (step.endsInput) {
        session.endInput();
      }
      // Matching the reply before the next turn also keeps the next wait from taking the old
      // sleep, not yet ended by the typed text, for a new one.
      session.expect(step.shown);
    }
    const vm_check::GameEnd end = session.finish();
    require(end.rest.empty(), "output after the end: " + end.rest);
    require(exitedWith(end.waitStatus, 0), exitDescription(end.waitStatus));
    require(end.errors.empty(), "standard error: " + end.errors);
    return;
  }
}

void playEveryEnding() {
  struct Console {
    const char* name;
    Transport transport;
    bool nonBlocking;
  };
  constexpr std::array consoles{Console{"pipe", Transport::pipe, false},
                                Console{"terminal", Transport::terminal, false},
                                Console{"non-blocking-pipe", Transport::pipe, true},
                                Console{"non-blocking-terminal", Transport::terminal, true}};
  for (const Console& console : consoles) {
    for (const vm_check::Ending& ending : vm_check::endings()) {
      // Capturing by reference is fine because check runs the body before it returns.
      check(std::string(console.name) + " " + std::string(ending.name),
            [&] { playEnding(console.transport, console.nonBlocking, ending); });
    }
  }
  check("unreadable-input", [] {
    const vm_check::UnattendedGame game = vm_check::playWithUnreadableInput();
    // Input that cannot be read is expected to end the game as a normal finish: the opening, the
    // closing text, nothing on standard error and status 0.
    require(game.output == vm_check::opening() + transcript::over, "output: " + game.output);
    require(game.errors.empty(), "standard error: " + game.errors);
    require(exitedWith(game.waitStatus, 0), exitDescription(game.waitStatus));
  });
  check("unwritable-output", [] {
    const vm_check::UnattendedGame game = vm_check::playWithUnwritableOutput();
    require(game.errors == "guessing-game: cannot write to standard output\n",
            "standard error: " + game.errors);
    // Unlike unreadable input, lost output must show in the exit status.
    require(exitedWith(game.waitStatus, 1), exitDescription(game.waitStatus));
  });
}

} // namespace

int main() {
  if (!mountEverything()) {
    report("mounts", false, "cannot mount /proc, /dev, /dev/pts and /tmp");
  } else {
    const vm_check::UnitTestRun unitTests = vm_check::runUnitTests();
    report("unit-tests", unitTests.passed);
    // Reported apart because a skipped test leaves GoogleTest's exit status at 0, so the result
    // above would not show it.
    report("no-unit-test-skipped", !unitTests.anySkipped);
    playEveryEnding();
  }
  // The last result line: a run that crashes or hangs earlier does not print it.
  report("all-checks-ran", true);
  ::sync();
  ::reboot(RB_POWER_OFF);
  // Reached only if powering off failed, as a successful call does not return.
  return EXIT_FAILURE;
}
