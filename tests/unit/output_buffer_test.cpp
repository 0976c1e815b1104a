#include "memory_file.hpp"
#include "output_buffer.hpp"

#include <gtest/gtest.h>

#include <array>
#include <chrono>
#include <climits>
#include <fcntl.h>
#include <ostream>
#include <span>
#include <string>
#include <thread>
#include <unistd.h>
#include <vector>

namespace {

using guessing_game::OutputBuffer;

constexpr std::size_t bufferSize = std::size_t{64} * 1024;

// About 6 bytes a number: more than one buffer holds when there are many.
std::string numbers(int count) {
  std::string text;
  for (int i = 0; i < count; ++i) {
    text += std::to_string(i) + ' ';
  }
  return text;
}

// Output goes to a memory file, so that a test can write more than a pipe
// holds and still read back everything written so far.
class OutputBufferTest : public ::testing::Test {
protected:
  [[nodiscard]] std::string written() const { return file.contents(); }

  MemoryFile file;
  std::vector<char> storage = std::vector<char>(bufferSize);
};

TEST_F(OutputBufferTest, WritesNothingUntilFlushedNotEvenAtLineEnds) {
  OutputBuffer output(file.descriptor(), storage);

  output << "line one\nline two\nprompt: ";
  EXPECT_EQ(written(), "");
  EXPECT_TRUE(output.flush());
  EXPECT_EQ(written(), "line one\nline two\nprompt: ");
}

TEST_F(OutputBufferTest, WritesWhenFullAndKeepsTheOrder) {
  OutputBuffer output(file.descriptor(), storage);
  const std::string expected = numbers(50000);

  for (std::size_t start = 0; start < expected.size(); start += 7) {
    output << std::string_view(expected).substr(start, 7);
  }
  const std::string early = written();
  EXPECT_FALSE(early.empty());
  EXPECT_LT(early.size(), expected.size());
  EXPECT_LE(expected.size() - early.size(), bufferSize);
  EXPECT_EQ(early, expected.substr(0, early.size()));
  EXPECT_TRUE(output.flush());
  EXPECT_EQ(written(), expected);
}

TEST_F(OutputBufferTest, WritesTextLargerThanTheBufferInOrder) {
  OutputBuffer output(file.descriptor(), storage);
  const std::string large = numbers(20000);
  ASSERT_GT(large.size(), bufferSize);

  output << "before " << large << " after";
  EXPECT_TRUE(output.flush());
  EXPECT_EQ(written(), "before " + large + " after");
}

TEST_F(OutputBufferTest, WritesTheRestWhenDestroyed) {
  {
    OutputBuffer output(file.descriptor(), storage);
    output << "the last line\n";
  }
  EXPECT_EQ(written(), "the last line\n");
}

struct NumberCase {
  const char* name;
  int number;
  const char* text;
};

std::ostream& operator<<(std::ostream& out, const NumberCase& c) { return out << c.name; }

class WritesNumber : public ::testing::TestWithParam<NumberCase> {};

TEST_P(WritesNumber, InPlainDecimal) {
  const MemoryFile file;
  std::array<char, 64> storage{};
  OutputBuffer output(file.descriptor(), storage);

  output << "[" << GetParam().number << "]";
  ASSERT_TRUE(output.flush());
  EXPECT_EQ(file.contents(), std::string("[") + GetParam().text + "]");
}

INSTANTIATE_TEST_SUITE_P(Numbers, WritesNumber,
                         ::testing::Values(NumberCase{"zero", 0, "0"}, NumberCase{"three", 3, "3"},
                                           NumberCase{"ten", 10, "10"}, NumberCase{"negative", -1, "-1"},
                                           NumberCase{"int_max", INT_MAX, "2147483647"},
                                           NumberCase{"int_min", INT_MIN, "-2147483648"}),
                         [](const auto& info) { return std::string(info.param.name); });

// A buffer of a few bytes that texts fill exactly or overflow by one. Its
// storage is the head of a larger array whose tail must stay untouched: one
// byte written past the storage shows in a build without sanitizers too.
struct FitCase {
  const char* name;
  std::vector<std::string> texts;
  std::string writtenBeforeFlush;
};

std::ostream& operator<<(std::ostream& out, const FitCase& c) { return out << c.name; }

class FillsTheBuffer : public ::testing::TestWithParam<FitCase> {};

TEST_P(FillsTheBuffer, WritesNoBytePastItsStorage) {
  constexpr std::size_t storageSize = 8;
  constexpr char guard = '#';
  std::array<char, storageSize + 8> memory{};
  memory.fill(guard);
  const MemoryFile file;
  std::string all;
  {
    OutputBuffer output(file.descriptor(), std::span<char>(memory).first(storageSize));
    for (const std::string& text : GetParam().texts) {
      output << text;
      all += text;
    }
    EXPECT_EQ(file.contents(), GetParam().writtenBeforeFlush);
    EXPECT_TRUE(output.flush());
  }
  EXPECT_EQ(file.contents(), all);
  EXPECT_EQ(std::string(memory.begin() + storageSize, memory.end()),
            std::string(memory.size() - storageSize, guard));
}

INSTANTIATE_TEST_SUITE_P(Fit, FillsTheBuffer,
                         ::testing::Values(FitCase{"one_text_that_fills_it", {"12345678"}, ""},
                                           FitCase{"two_texts_that_fill_it", {"1234", "5678"}, ""},
                                           FitCase{"one_byte_past_full", {"1234567", "89"}, "1234567"},
                                           FitCase{"one_byte_past_full_again",
                                                   {"1234567", "89", "abcdef", "gh"},
                                                   "123456789abcdef"},
                                           FitCase{"a_text_one_byte_larger", {"123456789"}, "123456789"}),
                         [](const auto& info) { return std::string(info.param.name); });

// Output that fails while a burst fills the buffer, and works again by the
// final flush, as a disk that was full for a moment.
TEST_F(OutputBufferTest, ReportsAWriteThatFailedInsideABurstAndWritesNoMore) {
  const int full = ::open("/dev/full", O_WRONLY | O_CLOEXEC);
  ASSERT_GE(full, 0);
  {
    OutputBuffer output(full, storage);
    const std::string burst = numbers(50000);
    for (std::size_t start = 0; start < burst.size(); start += 7) {
      output << std::string_view(burst).substr(start, 7);
    }
    ASSERT_EQ(::dup2(file.descriptor(), full), full);
    output << "after the failure" << numbers(20000);
    EXPECT_TRUE(output.failed());
    EXPECT_FALSE(output.flush());
  }
  ::close(full);
  // What the disk refused is dropped, not written late at exit, and so is
  // what came after: the game is not shown in pieces.
  const std::string late = written();
  EXPECT_TRUE(late.empty()) << late.size() << " bytes were written after a refused write";
}

TEST(OutputBuffer, WritesEveryByteToASlowNonBlockingPipe) {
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
    std::vector<char> storage(bufferSize);
    OutputBuffer output(ends[1], storage);
    output << sent;
    flushed = output.flush();
  }
  ::close(ends[1]);
  slowReader.join();
  ::close(ends[0]);
  EXPECT_TRUE(flushed);
  EXPECT_EQ(received.size(), sent.size());
  EXPECT_EQ(received, sent);
}

// Text that no buffer could hold goes straight out, and its refusal counts
// as any other.
TEST(OutputBuffer, ReportsAFailedWriteOfTextLargerThanTheBuffer) {
  const int full = ::open("/dev/full", O_WRONLY | O_CLOEXEC);
  ASSERT_GE(full, 0);
  {
    std::array<char, 8> storage{};
    OutputBuffer output(full, storage);
    output << "more than eight bytes";
    EXPECT_TRUE(output.failed());
    EXPECT_FALSE(output.flush());
  }
  ::close(full);
}

TEST(OutputBuffer, ReportsAFailedWrite) {
  const int full = ::open("/dev/full", O_WRONLY | O_CLOEXEC);
  ASSERT_GE(full, 0);
  {
    std::array<char, 64> storage{};
    OutputBuffer output(full, storage);
    output << "text";
    EXPECT_FALSE(output.failed());
    EXPECT_FALSE(output.flush());
    EXPECT_TRUE(output.failed());
  }
  ::close(full);
}

} // namespace
