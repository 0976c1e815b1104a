#include "waiting_io.hpp"

#include <gtest/gtest.h>

#include <array>
#include <chrono>
#include <csignal>
#include <cstdlib>
#include <ctime>
#include <fcntl.h>
#include <pthread.h>
#include <string>
#include <thread>
#include <unistd.h>

namespace {

using namespace std::chrono_literals;

constexpr auto playerDelay = 200ms;
// A few calls to poll, read and write cost microseconds, under an emulator
// too; a loop that retries instead of waiting burns the whole delay.
constexpr auto cpuBound = playerDelay / 4;

std::chrono::nanoseconds cpuTimeOfThisThread() {
  timespec now{};
  EXPECT_EQ(::clock_gettime(CLOCK_THREAD_CPUTIME_ID, &now), 0);
  return std::chrono::seconds(now.tv_sec) + std::chrono::nanoseconds(now.tv_nsec);
}

// A pipe with both ends non-blocking, as another program may leave them.
class NonBlockingPipe : public ::testing::Test {
protected:
  void SetUp() override {
    ASSERT_EQ(::pipe2(ends.data(), O_NONBLOCK | O_CLOEXEC), 0);
    readEnd = ends[0];
    writeEnd = ends[1];
  }
  void TearDown() override {
    ::close(readEnd);
    if (writeEnd >= 0) {
      ::close(writeEnd);
    }
  }

  std::array<int, 2> ends{};
  int readEnd = -1;
  int writeEnd = -1;
};

TEST_F(NonBlockingPipe, ReadWaitsForInputWithoutSpinning) {
  std::thread player([this] {
    std::this_thread::sleep_for(playerDelay);
    ASSERT_EQ(::write(writeEnd, "x", 1), 1);
  });

  const auto cpuBefore = cpuTimeOfThisThread();
  std::array<char, 16> data{};
  const ssize_t count = guessing_game::readWaiting(readEnd, data.data(), data.size());
  const auto cpuSpent = cpuTimeOfThisThread() - cpuBefore;
  player.join();

  EXPECT_EQ(count, 1);
  EXPECT_LT(cpuSpent, cpuBound);
}

volatile std::sig_atomic_t signalsHandled = 0;

// Whether the tests run under an emulator that runs no handler of a signal
// the process raises, as qemu's sh4 user mode runs none that the C library
// installs.
bool emulatedWithoutSignalHandlers() {
  if (std::getenv("GUESSING_GAME_TESTS_EMULATED") == nullptr) {
    return false;
  }
  struct sigaction handler {};
  handler.sa_handler = [](int) { signalsHandled = 1; };
  struct sigaction previous {};
  signalsHandled = 0;
  const bool handled =
      ::sigaction(SIGUSR1, &handler, &previous) == 0 && ::raise(SIGUSR1) == 0 && signalsHandled == 1;
  ::sigaction(SIGUSR1, &previous, nullptr);
  return !handled;
}

// A handler ends the wait in poll with EINTR, restarting or not: the wait
// goes on.
TEST_F(NonBlockingPipe, ReadWaitsOnAfterASignalIsHandled) {
  if (emulatedWithoutSignalHandlers()) {
    GTEST_SKIP() << "the emulator runs no signal handler";
  }
  struct sigaction handler {};
  handler.sa_handler = [](int) { signalsHandled = signalsHandled + 1; };
  struct sigaction previous {};
  ASSERT_EQ(::sigaction(SIGUSR1, &handler, &previous), 0);
  signalsHandled = 0;
  const pthread_t reader = ::pthread_self();
  std::thread player([this, reader] {
    std::this_thread::sleep_for(playerDelay / 2);
    ASSERT_EQ(::pthread_kill(reader, SIGUSR1), 0);
    std::this_thread::sleep_for(playerDelay / 2);
    ASSERT_EQ(::write(writeEnd, "x", 1), 1);
  });

  std::array<char, 16> data{};
  const ssize_t count = guessing_game::readWaiting(readEnd, data.data(), data.size());
  player.join();
  ::sigaction(SIGUSR1, &previous, nullptr);

  EXPECT_EQ(signalsHandled, 1);
  EXPECT_EQ(count, 1);
}

TEST_F(NonBlockingPipe, WriteWaitsForRoomWithoutSpinning) {
  const int capacity = ::fcntl(writeEnd, F_GETPIPE_SZ);
  ASSERT_GT(capacity, 0);
  const std::string text(static_cast<std::size_t>(capacity) * 2, 'x');
  std::size_t received = 0;
  std::thread reader([&] {
    std::this_thread::sleep_for(playerDelay);
    // Until the writer closes its end, however its write ended.
    std::array<char, 4096> chunk{};
    ssize_t count = 0;
    while ((count = ::read(readEnd, chunk.data(), chunk.size())) != 0) {
      if (count > 0) {
        received += static_cast<std::size_t>(count);
      } else {
        std::this_thread::sleep_for(1ms);
      }
    }
  });

  const auto cpuBefore = cpuTimeOfThisThread();
  const bool written = guessing_game::writeAllWaiting(writeEnd, text.data(), text.size());
  const auto cpuSpent = cpuTimeOfThisThread() - cpuBefore;
  ::close(writeEnd);
  writeEnd = -1;
  reader.join();

  EXPECT_TRUE(written);
  EXPECT_EQ(received, text.size());
  EXPECT_LT(cpuSpent, cpuBound);
}

} // namespace
