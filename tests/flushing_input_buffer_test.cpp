#include "flushing_input_buffer.hpp"

#include <gtest/gtest.h>

#include <array>
#include <istream>
#include <ostream>
#include <string>
#include <unistd.h>

namespace {

// Records what was written and how much of it had been flushed each time.
class RecordingBuffer final : public std::streambuf {
public:
  std::string written;
  std::string flushed;
  int flushes = 0;

protected:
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

class FlushingInputBufferTest : public ::testing::Test {
protected:
  void SetUp() override { ASSERT_EQ(::pipe(pipe_.data()), 0); }
  void TearDown() override {
    closeWriteEnd();
    ::close(pipe_[0]);
  }

  void feed(const std::string& text) {
    ASSERT_EQ(::write(pipe_[1], text.data(), text.size()), static_cast<ssize_t>(text.size()));
  }
  void closeWriteEnd() {
    if (pipe_[1] >= 0) {
      ::close(pipe_[1]);
      pipe_[1] = -1;
    }
  }
  [[nodiscard]] int readEnd() const { return pipe_[0]; }

  RecordingBuffer recording;
  std::ostream output{&recording};

private:
  std::array<int, 2> pipe_ = {-1, -1};
};

TEST_F(FlushingInputBufferTest, FlushesPendingOutputBeforeAskingTheSystem) {
  guessing_game::FlushingInputBuffer buffer(readEnd(), output);
  std::istream input(&buffer);
  feed("1\n");

  output << "prompt: ";
  EXPECT_EQ(recording.flushed, "");
  EXPECT_EQ(input.get(), '1');
  EXPECT_EQ(recording.flushed, "prompt: ");
}

TEST_F(FlushingInputBufferTest, DoesNotFlushWhileInputIsBuffered) {
  guessing_game::FlushingInputBuffer buffer(readEnd(), output);
  std::istream input(&buffer);
  feed("1 2 3 4\n");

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
  guessing_game::FlushingInputBuffer buffer(readEnd(), output);
  std::istream input(&buffer);
  feed("1 ");

  std::string token;
  input >> token;
  output << "next: ";
  feed("2");
  closeWriteEnd();
  // Skipping the buffered space leaves the buffer dry, so the flush must
  // come before the read that could block.
  input >> token;
  EXPECT_EQ(token, "2");
  EXPECT_EQ(recording.flushed, "next: ");
}

TEST_F(FlushingInputBufferTest, EndsAtEndOfInput) {
  guessing_game::FlushingInputBuffer buffer(readEnd(), output);
  std::istream input(&buffer);
  feed("xy");
  closeWriteEnd();

  std::string all;
  std::getline(input, all, '\0');
  EXPECT_EQ(all, "xy");
  EXPECT_TRUE(input.eof());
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
