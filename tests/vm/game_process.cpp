/*
 * Runs the game as a child process: startGame forks and executes it on the caller's descriptors,
 * and waitForExit polls until it ends or the deadline passes. The descriptor helpers serve the
 * caller's side of the pipes.
 */
#include "game_process.hpp"

#include <array>
#include <chrono>
#include <csignal>
#include <cstdlib>
#include <stdexcept>
#include <sys/wait.h>
#include <thread>
#include <unistd.h>

namespace vm_check {
namespace {

constexpr auto deadline = std::chrono::seconds(10);
constexpr auto pollInterval = std::chrono::milliseconds(5);
const char* const gamePath = "/guessing-game";

} // namespace

pid_t startGame(int input, int output, int errors) {
  const pid_t pid = ::fork();
  // The descriptors are copied onto 0, 1 and 2 before everything from 3 up is closed; a pipe end
  // left open in the game could hide the end of input from its reader.
  if (pid == 0) {
    ::setsid();
    ::dup2(input, STDIN_FILENO);
    ::dup2(output, STDOUT_FILENO);
    ::dup2(errors, STDERR_FILENO);
    ::closefrom(STDERR_FILENO + 1);
    const std::array<const char*, 2> argv{gamePath, nullptr};
    const std::array<const char*, 1> environment{nullptr};
    ::execve(gamePath, const_cast<char* const*>(argv.data()), const_cast<char* const*>(environment.data()));
    // Reached only if execve failed; _Exit skips the exit handlers inherited from the parent.
    std::_Exit(127);
  }
  if (pid < 0) {
    throw std::runtime_error("cannot start the game");
  }
  return pid;
}

int waitForExit(pid_t pid) {
  const auto end = std::chrono::steady_clock::now() + deadline;
  int status = 0;
  pid_t exited = 0;
  // With WNOHANG, waitpid gives 0 while the child runs, its pid once it has ended and -1 on
  // failure.
  while ((exited = ::waitpid(pid, &status, WNOHANG)) == 0) {
    if (std::chrono::steady_clock::now() > end) {
      ::kill(pid, SIGKILL);
      ::waitpid(pid, nullptr, 0);
      throw std::runtime_error("the game did not exit");
    }
    std::this_thread::sleep_for(pollInterval);
  }
  if (exited != pid) {
    throw std::runtime_error("cannot wait for the game");
  }
  return status;
}

void closeIfOpen(int& fileDescriptor) {
  if (fileDescriptor >= 0) {
    ::close(fileDescriptor);
    fileDescriptor = -1;
  }
}

std::string readAll(int fileDescriptor) {
  std::string text;
  std::array<char, 4096> buffer{};
  ssize_t count = 0;
  // Blocks while a writer is open, so the game must have ended first.
  while ((count = ::read(fileDescriptor, buffer.data(), buffer.size())) > 0) {
    text.append(buffer.data(), static_cast<std::size_t>(count));
  }
  return text;
}

} // namespace vm_check
