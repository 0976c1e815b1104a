#include "file_output_buffer.hpp"

#include <gtest/gtest.h>

#include <array>
#include <cstdio>
#include <fcntl.h>
#include <ostream>
#include <string>
#include <unistd.h>

namespace {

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
  std::string expected;
  for (int i = 0; i < 50000; ++i) {
    expected += std::to_string(i) + ' ';
  }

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
