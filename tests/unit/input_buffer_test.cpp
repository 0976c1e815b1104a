#include "input_buffer.hpp"
#include "memory_file.hpp"
#include "output_buffer.hpp"

#include <gtest/gtest.h>

#include <array>
#include <cerrno>
#include <chrono>
#include <csignal>
#include <fcntl.h>
#include <fstream>
#include <string>
#include <sys/socket.h>
#include <sys/time.h>
#include <sys/wait.h>
#include <system_error>
#include <thread>
#include <unistd.h>

namespace {

using guessing_game::InputBuffer;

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
      ends_[1] = -1;
    }
  }
  [[nodiscard]] int readEnd() const { return ends_[0]; }
  [[nodiscard]] int writeEnd() const { return ends_[1]; }
  // As another program sharing the pipe may have left it.
  void makeReadEndNonBlocking() const {
    ASSERT_EQ(::fcntl(ends_[0], F_SETFL, ::fcntl(ends_[0], F_GETFL) | O_NONBLOCK), 0);
  }
  [[nodiscard]] bool readEndIsNonBlocking() const { return (::fcntl(ends_[0], F_GETFL) & O_NONBLOCK) != 0; }
  // What is still in the pipe, once its write end is closed.
  [[nodiscard]] std::string drain() {
    closeWriteEnd();
    std::string rest;
    std::array<char, 256> chunk{};
    ssize_t count = 0;
    while ((count = ::read(ends_[0], chunk.data(), chunk.size())) > 0) {
      rest.append(chunk.data(), static_cast<std::size_t>(count));
    }
    return rest;
  }

private:
  std::array<int, 2> ends_ = {-1, -1};
};

// Takes one whitespace-separated token, as the game's readers do.
std::string takeToken(InputBuffer& input) {
  while (input.peek() == ' ' || input.peek() == '\n') {
    input.advance();
  }
  std::string token;
  for (int c = input.peek(); c != InputBuffer::endOfInput && c != ' ' && c != '\n'; c = input.peek()) {
    token.push_back(static_cast<char>(c));
    input.advance();
  }
  return token;
}

// The paired output goes to a memory file: what it holds is what was flushed.
class InputBufferTest : public ::testing::Test {
protected:
  [[nodiscard]] std::string flushed() const { return outputFile.contents(); }

  Pipe pipe;
  MemoryFile outputFile;
  std::array<char, 256> outputStorage{};
  guessing_game::OutputBuffer output{outputFile.descriptor(), outputStorage};
  std::array<char, 256> inputStorage{};
  InputBuffer input{pipe.readEnd(), inputStorage, output};
};

TEST_F(InputBufferTest, FlushesPendingOutputBeforeAskingTheSystem) {
  pipe.feed("1\n");

  output << "prompt: ";
  EXPECT_EQ(flushed(), "");
  EXPECT_EQ(input.peek(), '1');
  EXPECT_EQ(flushed(), "prompt: ");
}

TEST_F(InputBufferTest, DoesNotFlushWhileInputIsBuffered) {
  pipe.feed("1 2 3 4\n");

  EXPECT_EQ(takeToken(input), "1");
  const std::string flushedAfterFirstRead = flushed();
  std::string token;
  for (const char* text : {"a\n", "b: ", "c\n"}) {
    output << text;
    token = takeToken(input);
  }
  EXPECT_EQ(token, "4");
  EXPECT_EQ(flushed(), flushedAfterFirstRead);
}

TEST_F(InputBufferTest, FlushesAgainWhenTheBufferRunsDry) {
  pipe.feed("1 ");

  EXPECT_EQ(takeToken(input), "1");
  output << "next: ";
  pipe.feed("2");
  pipe.closeWriteEnd();
  // Input was still buffered when this read began; skipping the space
  // leaves the buffer dry, and the flush must come before the read that
  // could block.
  EXPECT_EQ(takeToken(input), "2");
  EXPECT_EQ(flushed(), "next: ");
}

TEST_F(InputBufferTest, EndsAtEndOfInput) {
  pipe.feed("xy");
  pipe.closeWriteEnd();

  EXPECT_EQ(takeToken(input), "xy");
  EXPECT_EQ(input.peek(), InputBuffer::endOfInput);
  EXPECT_EQ(input.peek(), InputBuffer::endOfInput);
}

// Every byte value is a byte, 0 to 255; only the end of input is negative.
TEST_F(InputBufferTest, ShowsEveryByteAsUnsigned) {
  std::array<char, 1> oneByte{};
  InputBuffer bytewise(pipe.readEnd(), oneByte, output);
  pipe.feed(std::string("\xff\x80\0\x7f", 4));
  pipe.closeWriteEnd();

  for (const int expected : {0xff, 0x80, 0x00, 0x7f}) {
    EXPECT_EQ(bytewise.peek(), expected);
    bytewise.advance();
  }
  EXPECT_EQ(bytewise.peek(), InputBuffer::endOfInput);
}

TEST_F(InputBufferTest, WaitsForLateInputOnANonBlockingPipeAndLeavesItNonBlocking) {
  pipe.makeReadEndNonBlocking();
  std::thread player([this] {
    std::this_thread::sleep_for(std::chrono::milliseconds(300));
    pipe.feed("late ");
    std::this_thread::sleep_for(std::chrono::milliseconds(100));
    pipe.closeWriteEnd();
  });

  const std::string token = takeToken(input);
  const bool endedAfterIt = takeToken(input).empty() && input.peek() == InputBuffer::endOfInput;
  player.join();
  EXPECT_EQ(token, "late");
  EXPECT_TRUE(endedAfterIt);
  EXPECT_TRUE(pipe.readEndIsNonBlocking());
}

// Output that cannot be shown ends the game's input: nothing more is read.
TEST_F(InputBufferTest, ReadsNoMoreOnceOutputIsRefused) {
  const int full = ::open("/dev/full", O_WRONLY | O_CLOEXEC);
  ASSERT_GE(full, 0);
  std::array<char, 64> refusedStorage{};
  guessing_game::OutputBuffer refused(full, refusedStorage);
  InputBuffer unseen(pipe.readEnd(), inputStorage, refused);
  pipe.feed("1 2 3");

  refused << "prompt: ";
  EXPECT_EQ(unseen.peek(), InputBuffer::endOfInput);
  EXPECT_EQ(pipe.drain(), "1 2 3");
  ::close(full);
}

TEST(InputBuffer, ReadErrorEndsInput) {
  const MemoryFile outputFile;
  std::array<char, 16> outputStorage{};
  guessing_game::OutputBuffer output(outputFile.descriptor(), outputStorage);
  std::array<char, 16> inputStorage{};
  InputBuffer input(/*fileDescriptor=*/-1, inputStorage, output);

  EXPECT_EQ(input.peek(), InputBuffer::endOfInput);
}

// Waits until the process sleeps in a call: the state letter of
// /proc/PID/stat is 'S'.
void waitUntilSleeping(pid_t process) {
  const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(10);
  while (std::chrono::steady_clock::now() < deadline) {
    std::ifstream stat("/proc/" + std::to_string(process) + "/stat");
    std::string fields;
    std::getline(stat, fields);
    const std::size_t commandEnd = fields.rfind(')');
    if (commandEnd != std::string::npos && fields.compare(commandEnd, 3, ") S") == 0) {
      return;
    }
    std::this_thread::sleep_for(std::chrono::milliseconds(1));
  }
  ADD_FAILURE() << "process " << process << " never waited";
}

void stopAndContinue(pid_t process) {
  int status = 0;
  ASSERT_EQ(::kill(process, SIGSTOP), 0);
  ASSERT_EQ(::waitpid(process, &status, WUNTRACED), process);
  ASSERT_TRUE(WIFSTOPPED(status));
  ASSERT_EQ(::kill(process, SIGCONT), 0);
  ASSERT_EQ(::waitpid(process, &status, WCONTINUED), process);
  ASSERT_TRUE(WIFCONTINUED(status));
}

// A child that prompts, then reads `socket` through an InputBuffer: it
// exits with 0 once it has read a '1', with 1 if its input ended first.
pid_t startReader(int socket, int promptEnd) {
  const pid_t child = ::fork();
  if (child == 0) {
    std::array<char, 16> outputStorage{};
    guessing_game::OutputBuffer output(promptEnd, outputStorage);
    std::array<char, 16> inputStorage{};
    InputBuffer input(socket, inputStorage, output);
    output << "?";
    ::_exit(input.peek() == '1' ? 0 : 1);
  }
  return child;
}

// On a socket with a receive timeout, Linux fails a read that was waiting
// when the process was stopped with EINTR once it is continued, although
// no handler ran: the game must read on.
TEST(InputBuffer, ReadsOnAfterAStopAndContinueOnASocketWithATimeout) {
  std::array<int, 2> sockets{};
  ASSERT_EQ(::socketpair(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0, sockets.data()), 0);
  const timeval timeout{.tv_sec = 60, .tv_usec = 0};
  ASSERT_EQ(::setsockopt(sockets[1], SOL_SOCKET, SO_RCVTIMEO, &timeout, sizeof timeout), 0);
  Pipe prompts;
  const pid_t child = startReader(sockets[1], prompts.writeEnd());
  ASSERT_GT(child, 0);
  ::close(sockets[1]);

  // The prompt is flushed right before the read that waits.
  char prompt = 0;
  EXPECT_EQ(::read(prompts.readEnd(), &prompt, 1), 1);
  waitUntilSleeping(child);
  stopAndContinue(child);
  EXPECT_EQ(::send(sockets[0], "1", 1, MSG_NOSIGNAL), 1);
  int status = 0;
  ASSERT_EQ(::waitpid(child, &status, 0), child);
  ::close(sockets[0]);
  ASSERT_TRUE(WIFEXITED(status)) << "status " << status;
  EXPECT_EQ(WEXITSTATUS(status), 0) << "the interrupted read ended input";
}

} // namespace
