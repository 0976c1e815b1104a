/*
 * Checks that FlushingInputBuffer flushes its paired output before it asks the system for input,
 * leaves it alone while input is still buffered, and turns both a closed pipe and a failed read
 * into end of input. The fixture puts an istream over the buffer under test, which reads from a
 * pipe, and an ostream over a buffer that snapshots its text at each sync. Tests feed the pipe,
 * read a token and compare the snapshot with what was put out.
 */
#include "flushing_input_buffer.hpp"

#include <gtest/gtest.h>

#include <array>
#include <cerrno>
#include <chrono>
#include <fcntl.h>
#include <istream>
#include <ostream>
#include <string>
#include <system_error>
#include <thread>
#include <unistd.h>

namespace {

// Records what was written and how much of it had been flushed each time.
class RecordingBuffer final : public std::streambuf {
public:
  std::string written;
  std::string flushed;
  int flushes = 0;

protected:
  // No put area is ever set, so each character put into the stream ends up here, and `written` is
  // complete even before a flush.
  int_type overflow(int_type c) override {
    written.push_back(traits_type::to_char_type(c));
    return c;
  }
  int sync() override {
    flushed = written;
    ++flushes;
    return 0;
  }
};

// A pipe whose write end the test feeds and may close.
class Pipe {
public:
  Pipe() {
    if (::pipe(ends_.data()) != 0) {
      throw std::system_error(errno, std::generic_category(), "pipe");
    }
  }
  Pipe(const Pipe&) = delete;
  Pipe& operator=(const Pipe&) = delete;
  ~Pipe() {
    closeWriteEnd();
    ::close(ends_[0]);
  }

  void feed(const std::string& text) const {
    ASSERT_EQ(::write(ends_[1], text.data(), text.size()), static_cast<ssize_t>(text.size()));
  }
  void closeWriteEnd() {
    if (ends_[1] >= 0) {
      ::close(ends_[1]);
      // The -1 keeps the destructor from closing the same number again after a test has closed
      // this end, when it may already belong to another descriptor.
      ends_[1] = -1;
    }
  }
  [[nodiscard]] int readEnd() const { return ends_[0]; }
  // As another program sharing the pipe may have left it.
  void makeReadEndNonBlocking() const {
    ASSERT_EQ(::fcntl(ends_[0], F_SETFL, ::fcntl(ends_[0], F_GETFL) | O_NONBLOCK), 0);
  }
  [[nodiscard]] bool readEndIsNonBlocking() const { return (::fcntl(ends_[0], F_GETFL) & O_NONBLOCK) != 0; }

private:
  std::array<int, 2> ends_ = {-1, -1};
};

class FlushingInputBufferTest : public ::testing::Test {
protected:
  // Members are built from top to bottom, so the pipe and the output must stay above the buffer
  // that is given them.
  Pipe pipe;
  RecordingBuffer recording;
  std::ostream output{&recording};
  guessing_game::FlushingInputBuffer buffer{pipe.readEnd(), output};
  std::istream input{&buffer};
};

TEST_F(FlushingInputBufferTest, FlushesPendingOutputBeforeAskingTheSystem) {
  pipe.feed("1\n");

  output << "prompt: ";
  EXPECT_EQ(recording.flushed, "");
  EXPECT_EQ(input.get(), '1');
  EXPECT_EQ(recording.flushed, "prompt: ");
}

TEST_F(FlushingInputBufferTest, DoesNotFlushWhileInputIsBuffered) {
  // The line break matters: extraction looks one character past a token, so without it "4" would
  // need another read, and with it a flush.
  pipe.feed("1 2 3 4\n");

  std::string token;
  input >> token;
  const int flushesAfterFirstRead = recording.flushes;
  for (const char* text : {"a\n", "b: ", "c\n"}) {
    output << text;
    input >> token;
  }
  EXPECT_EQ(token, "4");
  EXPECT_EQ(recording.flushes, flushesAfterFirstRead);
  EXPECT_EQ(recording.flushed, "");
}

TEST_F(FlushingInputBufferTest, FlushesAgainWhenTheBufferRunsDry) {
  pipe.feed("1 ");

  std::string token;
  input >> token;
  output << "next: ";
  pipe.feed("2");
  pipe.closeWriteEnd();
  // Input was still buffered when this read began; skipping the space
  // leaves the buffer dry, and the flush must come before the read that
  // could block.
  input >> token;
  EXPECT_EQ(token, "2");
  EXPECT_EQ(recording.flushed, "next: ");
}

TEST_F(FlushingInputBufferTest, EndsAtEndOfInput) {
  pipe.feed("xy");
  pipe.closeWriteEnd();

  std::string all;
  std::getline(input, all, '\0');
  EXPECT_EQ(all, "xy");
  EXPECT_TRUE(input.eof());
}

TEST_F(FlushingInputBufferTest, WaitsForLateInputOnANonBlockingPipeAndLeavesItNonBlocking) {
  pipe.makeReadEndNonBlocking();
  std::thread player([this] {
    std::this_thread::sleep_for(std::chrono::milliseconds(300));
    pipe.feed("late ");
    std::this_thread::sleep_for(std::chrono::milliseconds(100));
    pipe.closeWriteEnd();
  });

  std::string token;
  input >> token;
  // The space after "late" completed the first token; this extraction waits about 100 ms more,
  // until the close shows as end of input.
  const bool endedAfterIt = !(input >> token);
  player.join();
  EXPECT_EQ(token, "late");
  EXPECT_TRUE(endedAfterIt);
  EXPECT_TRUE(pipe.readEndIsNonBlocking());
}

TEST(FlushingInputBuffer, ReadErrorEndsInput) {
  RecordingBuffer recording;
  std::ostream output(&recording);
  guessing_game::FlushingInputBuffer buffer(/*fileDescriptor=*/-1, output);
  std::istream input(&buffer);

  EXPECT_EQ(input.get(), std::istream::traits_type::eof());
  EXPECT_TRUE(input.eof());
}

} // namespace
