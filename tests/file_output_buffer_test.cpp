#include "file_output_buffer.hpp"

#include <gtest/gtest.h>

#include <array>
#include <chrono>
#include <cstdio>
#include <fcntl.h>
#include <ostream>
#include <string>
#include <thread>
#include <unistd.h>

namespace {

// About 6 bytes a number: more than one buffer holds when there are many.
std::string numbers(int count) {
  std::string text;
  for (int i = 0; i < count; ++i) {
    text += std::to_string(i) + ' ';
  }
  return text;
}

// Output goes to a file, so that a test can write more than a pipe holds and
// still read back everything written so far.
class FileOutputBufferTest : public ::testing::Test {
protected:
  void SetUp() override { ASSERT_NE(file_, nullptr); }
  void TearDown() override { std::fclose(file_); }

  [[nodiscard]] std::string written() const {
    std::string data;
    std::array<char, 4096> chunk{};
    ssize_t count = 0;
    while ((count = ::pread(writeEnd(), chunk.data(), chunk.size(), static_cast<off_t>(data.size()))) > 0) {
      data.append(chunk.data(), static_cast<std::size_t>(count));
    }
    return data;
  }
  [[nodiscard]] int writeEnd() const { return ::fileno(file_); }

private:
  std::FILE* file_ = std::tmpfile();
};

TEST_F(FileOutputBufferTest, WritesNothingUntilFlushedNotEvenAtLineEnds) {
  guessing_game::FileOutputBuffer buffer(writeEnd());
  std::ostream output(&buffer);

  output << "line one\nline two\nprompt: ";
  EXPECT_EQ(written(), "");
  output.flush();
  EXPECT_EQ(written(), "line one\nline two\nprompt: ");
  EXPECT_TRUE(output.good());
}

TEST_F(FileOutputBufferTest, WritesWhenFullAndKeepsTheOrder) {
  guessing_game::FileOutputBuffer buffer(writeEnd());
  std::ostream output(&buffer);
  const std::string expected = numbers(50000);

  output << expected;
  const std::string early = written();
  EXPECT_FALSE(early.empty());
  EXPECT_LT(early.size(), expected.size());
  EXPECT_EQ(early, expected.substr(0, early.size()));
  output.flush();
  EXPECT_EQ(written(), expected);
}

TEST_F(FileOutputBufferTest, WritesTheRestWhenDestroyed) {
  {
    guessing_game::FileOutputBuffer buffer(writeEnd());
    std::ostream(&buffer) << "Game over!\n";
  }
  EXPECT_EQ(written(), "Game over!\n");
}

// Output that fails while a burst fills the buffer, and works again by the
// final flush, as a disk that was full for a moment.
TEST_F(FileOutputBufferTest, ReportsAWriteThatFailedInsideABurst) {
  const int full = ::open("/dev/full", O_WRONLY);
  ASSERT_GE(full, 0);
  {
    guessing_game::FileOutputBuffer buffer(full);
    std::ostream output(&buffer);
    output << numbers(50000);
    ASSERT_EQ(::dup2(writeEnd(), full), full);
    EXPECT_FALSE(output.flush());
  }
  ::close(full);
  // What the disk refused is dropped, not written late at exit.
  const std::string late = written();
  EXPECT_TRUE(late.empty()) << late.size() << " bytes of refused output were written at exit";
}

TEST(FileOutputBuffer, WritesEveryByteToASlowNonBlockingPipe) {
  std::array<int, 2> ends{};
  ASSERT_EQ(::pipe(ends.data()), 0);
  ASSERT_EQ(::fcntl(ends[1], F_SETFL, ::fcntl(ends[1], F_GETFL) | O_NONBLOCK), 0);
  std::string received;
  std::thread slowReader([&] {
    std::array<char, 4096> chunk{};
    ssize_t count = 0;
    while ((count = ::read(ends[0], chunk.data(), chunk.size())) > 0) {
      received.append(chunk.data(), static_cast<std::size_t>(count));
      std::this_thread::sleep_for(std::chrono::milliseconds(2));
    }
  });
  const std::string sent = numbers(100000);
  bool flushed = false;
  {
    guessing_game::FileOutputBuffer buffer(ends[1]);
    std::ostream output(&buffer);
    output << sent;
    flushed = static_cast<bool>(output.flush());
  }
  ::close(ends[1]);
  slowReader.join();
  ::close(ends[0]);
  EXPECT_TRUE(flushed);
  EXPECT_EQ(received.size(), sent.size());
  EXPECT_EQ(received, sent);
}

TEST(FileOutputBuffer, ReportsAFailedWrite) {
  const int full = ::open("/dev/full", O_WRONLY);
  ASSERT_GE(full, 0);
  {
    guessing_game::FileOutputBuffer buffer(full);
    std::ostream output(&buffer);
    output << "text";
    EXPECT_TRUE(output.good());
    EXPECT_FALSE(output.flush());
  }
  ::close(full);
}

} // namespace
