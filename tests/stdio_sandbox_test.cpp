#include "stdio_sandbox.hpp"

#include <gtest/gtest.h>

#include <array>
#include <csignal>
#include <cstdlib>
#include <fcntl.h>
#include <poll.h>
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

class StdioSandbox : public ::testing::Test {
protected:
  void SetUp() override {
    if (!sandboxIsAccepted()) {
      GTEST_SKIP() << "the kernel or the emulator refuses seccomp filters";
    }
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

[[noreturn]] void openAFileInsideTheSandbox() {
  if (guessing_game::enterStdioSandbox()) {
    ::open("/dev/null", O_RDONLY);
  }
  std::_Exit(0);
}

TEST_F(StdioSandbox, AllowsReadingWritingAndWaiting) {
  EXPECT_EXIT(readWriteAndWaitInsideTheSandbox(), ::testing::ExitedWithCode(0), "");
}

TEST_F(StdioSandbox, KillsTheProcessThatOpensAFile) {
  EXPECT_EXIT(openAFileInsideTheSandbox(), ::testing::KilledBySignal(SIGSYS), "");
}

} // namespace
