#include "unit_tests.hpp"

#include <algorithm>
#include <array>
#include <cstdlib>
#include <fcntl.h>
#include <string>
#include <string_view>
#include <sys/wait.h>
#include <unistd.h>

namespace vm_check {
namespace {

// How GoogleTest marks a test that skipped itself, as a sandbox test does
// where the kernel refuses the filter.
constexpr std::string_view skippedMark = "[  SKIPPED ]";
const char* const testsPath = "/guessing_game_tests";

} // namespace

UnitTestRun runUnitTests() {
  std::array<int, 2> ends{};
  if (::pipe2(ends.data(), O_CLOEXEC) != 0) {
    return {};
  }
  const pid_t pid = ::fork();
  if (pid == 0) {
    ::dup2(ends[1], STDOUT_FILENO);
    ::dup2(ends[1], STDERR_FILENO);
    const std::array<const char*, 2> argv{testsPath, nullptr};
    const std::array<const char*, 1> environment{nullptr};
    ::execve(testsPath, const_cast<char* const*>(argv.data()), const_cast<char* const*>(environment.data()));
    std::_Exit(127);
  }
  ::close(ends[1]);
  UnitTestRun run;
  // The mark may straddle two reads: keep the end of the previous one.
  std::string window;
  std::array<char, 4096> buffer{};
  ssize_t count = 0;
  while ((count = ::read(ends[0], buffer.data(), buffer.size())) > 0) {
    ::write(STDOUT_FILENO, buffer.data(), static_cast<std::size_t>(count));
    window.append(buffer.data(), static_cast<std::size_t>(count));
    run.anySkipped = run.anySkipped || window.find(skippedMark) != std::string::npos;
    window.erase(0, window.size() - std::min(window.size(), skippedMark.size()));
  }
  ::close(ends[0]);
  int status = 0;
  run.passed = pid > 0 && ::waitpid(pid, &status, 0) == pid && WIFEXITED(status) && WEXITSTATUS(status) == 0;
  return run;
}

} // namespace vm_check
