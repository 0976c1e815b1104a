#pragma once

#include <cstddef>
#include <span>
#include <string_view>

namespace guessing_game {

// Collects text in memory and writes it to a file descriptor when full or
// flushed, with no locale and no heap. It never flushes by itself on a line
// end: whoever reads input decides when output must be on screen.
//
// Once the system refuses a write (EAGAIN is waited on, not refused), the
// buffer drops everything from then on and writes no more: the console
// cannot show the game any longer, and trying again would only spin.
class OutputBuffer {
public:
  OutputBuffer(int fileDescriptor, std::span<char> storage);
  OutputBuffer(const OutputBuffer&) = delete;
  OutputBuffer& operator=(const OutputBuffer&) = delete;
  ~OutputBuffer();

  OutputBuffer& operator<<(std::string_view text);
  OutputBuffer& operator<<(int number);

  // Writes out what is buffered; false if any write was refused, now or
  // earlier.
  bool flush();
  [[nodiscard]] bool failed() const { return failed_; }

private:
  void append(std::string_view text);

  int fileDescriptor_;
  std::span<char> storage_;
  std::size_t used_ = 0;
  bool failed_ = false;
};

} // namespace guessing_game
