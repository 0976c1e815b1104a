/*
 * Runs the game as a child process and checks its output piece by piece, over pipes or a
 * pseudo-terminal. The constructor starts the child and keeps the parent's ends; expect and finish
 * pull output through readSome into pending_, which holds bytes read but not yet matched. A caller
 * alternates expect, waitUntilWaiting and type, and calls finish last, because the state and
 * Seccomp checks read /proc and need a child that is not yet reaped.
 */
#include "game_session.hpp"

#include "game_process.hpp"

#include <array>
#include <cerrno>
#include <chrono>
#include <cstdlib>
#include <fcntl.h>
#include <fstream>
#include <poll.h>
#include <stdexcept>
#include <string>
#include <sys/wait.h>
#include <termios.h>
#include <thread>
#include <unistd.h>

namespace vm_check {
namespace {

constexpr int deadlineMilliseconds = 10'000;
constexpr auto pollInterval = std::chrono::milliseconds(5);

[[noreturn]] void fail(const std::string& what) { throw std::runtime_error(what); }

// A system call's failure, with its errno.
void check(bool done, const char* what) {
  if (!done) {
    fail(std::string(what) + " (errno " + std::to_string(errno) + ")");
  }
}

void makeNonBlocking(int fileDescriptor) {
  const int flags = ::fcntl(fileDescriptor, F_GETFL);
  check(flags >= 0 && ::fcntl(fileDescriptor, F_SETFL, flags | O_NONBLOCK) == 0,
        "cannot make input non-blocking");
}

// The terminal's other side, with echo off: what is typed is not shown.
int openTerminal(int& master) {
  // O_NOCTTY keeps the terminal from becoming the controlling terminal of the test's own process.
  master = ::posix_openpt(O_RDWR | O_NOCTTY);
  check(master >= 0 && ::grantpt(master) == 0 && ::unlockpt(master) == 0, "cannot open a pseudo-terminal");
  const int slave = ::open(::ptsname(master), O_RDWR | O_NOCTTY);
  check(slave >= 0, "cannot open the pseudo-terminal's slave");
  termios attributes{};
  check(::tcgetattr(slave, &attributes) == 0, "cannot read the terminal's attributes");
  // With echo on, typed bytes would come back through the master and mix with the game's output in
  // pending_.
  attributes.c_lflag &= ~static_cast<tcflag_t>(ECHO);
  check(::tcsetattr(slave, TCSANOW, &attributes) == 0, "cannot turn the terminal's echo off");
  return slave;
}

// Gives the bytes the reader will see: "Hi\n" stays three bytes over a pipe and becomes the four
// bytes H, i, \r, \n over a terminal.
std::string shownAs(Transport transport, std::string_view text) {
  std::string shown;
  for (const char c : text) {
    // The terminal turns each line feed into a carriage return and a line feed.
    if (c == '\n' && transport == Transport::terminal) {
      shown += '\r';
    }
    shown += c;
  }
  return shown;
}

// Keeps a failure message on one line, since each check is reported as one line.
std::string escaped(std::string_view text) {
  std::string result;
  for (const char c : text) {
    if (c == '\n') {
      result += "\\n";
    } else if (c == '\r') {
      result += "\\r";
    } else {
      result += c;
    }
  }
  return result;
}

std::string procField(pid_t pid, std::string_view name) {
  std::ifstream status("/proc/" + std::to_string(pid) + "/status");
  std::string line;
  while (std::getline(status, line)) {
    // The colon must follow at once, or "Seccomp" would also match the field "Seccomp_filters".
    if (line.starts_with(name) && line.size() > name.size() && line[name.size()] == ':') {
      // Skips the colon and the blanks: "State:\tS (sleeping)" gives "S (sleeping)".
      return line.substr(line.find_first_not_of(":\t ", name.size()));
    }
  }
  fail("no " + std::string(name) + " in /proc/" + std::to_string(pid) + "/status");
}

} // namespace

GameSession::GameSession(Transport transport, bool nonBlocking) : transport_(transport) {
  std::array<int, 2> errorPipe{};
  check(::pipe2(errorPipe.data(), O_CLOEXEC) == 0, "cannot make a pipe");
  errors_ = errorPipe[0];
  if (transport == Transport::terminal) {
    const int slave = openTerminal(reader_);
    // One descriptor serves both directions, so the destructor compares the two and closes it
    // once.
    writer_ = reader_;
    if (nonBlocking) {
      // The flag belongs to the open file description, so it holds for the game's output as well
      // as its input here; over pipes only the input gets it.
      makeNonBlocking(slave);
    }
    pid_ = startGame(slave, slave, errorPipe[1]);
    // The terminal hangs up once the game alone holds its side.
    ::close(slave);
  } else {
    std::array<int, 2> inputPipe{};
    std::array<int, 2> outputPipe{};
    check(::pipe2(inputPipe.data(), O_CLOEXEC) == 0 && ::pipe2(outputPipe.data(), O_CLOEXEC) == 0,
          "cannot make a pipe");
    if (nonBlocking) {
      makeNonBlocking(inputPipe[0]);
    }
    pid_ = startGame(inputPipe[0], outputPipe[1], errorPipe[1]);
    ::close(inputPipe[0]);
    ::close(outputPipe[1]);
    reader_ = outputPipe[0];
    writer_ = inputPipe[1];
  }
  ::close(errorPipe[1]);
}

GameSession::~GameSession() {
  // After finish pid_ is -1, and kill with -1 would signal every process it may reach. A session
  // dropped by an exception still has its child, which is killed and reaped here.
  if (pid_ > 0) {
    ::kill(pid_, SIGKILL);
    ::waitpid(pid_, nullptr, 0);
  }
  if (writer_ != reader_) {
    closeIfOpen(writer_);
  }
  closeIfOpen(reader_);
  closeIfOpen(errors_);
}

// Returns at most 4096 bytes. An empty string stands alike for a timeout, a failed poll or read,
// and the end of the output.
std::string GameSession::readSome(int timeoutMilliseconds) {
  pollfd entry{reader_, POLLIN, 0};
  if (::poll(&entry, 1, timeoutMilliseconds) <= 0) {
    return {};
  }
  std::array<char, 4096> buffer{};
  const ssize_t count = ::read(reader_, buffer.data(), buffer.size());
  // A terminal whose other side is gone reports an error, not the end.
  return count > 0 ? std::string(buffer.data(), static_cast<std::size_t>(count)) : std::string();
}

void GameSession::expect(std::string_view text) {
  const std::string wanted = shownAs(transport_, text);
  const auto deadline = std::chrono::steady_clock::now() + std::chrono::milliseconds(deadlineMilliseconds);
  // Reads on only while what came is a shorter beginning of the wanted text, so a mismatch fails
  // at once: with "Guess" wanted, "Gu" waits for more and "Gx" stops. One deadline covers all the
  // chunks together.
  while (pending_.size() < wanted.size() && wanted.starts_with(pending_)) {
    const auto left =
        std::chrono::duration_cast<std::chrono::milliseconds>(deadline - std::chrono::steady_clock::now());
    const std::string chunk = left.count() > 0 ? readSome(static_cast<int>(left.count())) : std::string();
    if (chunk.empty()) {
      break;
    }
    pending_ += chunk;
  }
  // Takes no more than the wanted length. With "abc" wanted and "abcde" pending, "de" stays for
  // the next expect or for finish.
  const std::string got = pending_.substr(0, wanted.size());
  pending_.erase(0, got.size());
  if (got != wanted) {
    throw std::runtime_error("expected \"" + escaped(wanted) + "\", got \"" + escaped(got) + "\"");
  }
}

void GameSession::waitUntilWaiting() const {
  const auto deadline = std::chrono::steady_clock::now() + std::chrono::milliseconds(deadlineMilliseconds);
  std::string state;
  while ((state = procField(pid_, "State")).front() != 'S') {
    // An exited child stays a zombie until finish or the destructor reaps it, so its status can
    // still be read here.
    if (state.front() == 'Z') {
      fail("the game ended instead of waiting for input");
    }
    if (std::chrono::steady_clock::now() > deadline) {
      fail("the game does not wait for input: state " + state);
    }
    std::this_thread::sleep_for(pollInterval);
  }
}

int GameSession::seccompMode() const { return std::stoi(procField(pid_, "Seccomp")); }

void GameSession::type(std::string_view text) const {
  // The text must go out in a single write; a short count is a failure and is not resumed.
  check(::write(writer_, text.data(), text.size()) == static_cast<ssize_t>(text.size()), "cannot type");
}

void GameSession::endInput() {
  if (transport_ == Transport::terminal) {
    // Ctrl-D at the start of a line.
    type("\x04");
  } else {
    // Only a pipe can be closed to end the input: over a terminal writer_ is also reader_, and
    // closing it would lose the output still to come.
    closeIfOpen(writer_);
  }
}

GameEnd GameSession::finish() {
  GameEnd end;
  end.waitStatus = waitForExit(pid_);
  // The child is reaped and its number may be reused, so the destructor must not signal it.
  pid_ = -1;
  // Everything it wrote is in the pipe or the terminal by now.
  while (true) {
    const std::string chunk = readSome(0);
    if (chunk.empty()) {
      break;
    }
    pending_ += chunk;
  }
  // Includes bytes that an earlier expect read but did not match.
  end.rest = pending_;
  end.errors = readAll(errors_);
  return end;
}

} // namespace vm_check
