#pragma once

#include "output_buffer.hpp"

#include <span>

namespace guessing_game {

// Reads a file descriptor a buffer at a time, and flushes the paired output
// right before it asks the system for more bytes: the rule C gives
// line-buffered streams. Whatever the program wrote is then on screen exactly
// when it may have to wait for the player, while a script's buffered input
// costs no flush at all. Flushing when the buffer runs dry, not when a read
// starts, matters: a read can skip buffered whitespace and only then block.
//
// The end of input stays ended: a terminal delivers Ctrl-D only once, and
// asking again would wait for the player a second time. A read error, or
// output that can no longer be written, ends input too.
class InputBuffer {
public:
  static constexpr int endOfInput = -1;

  InputBuffer(int fileDescriptor, std::span<char> storage, OutputBuffer& pairedOutput);
  InputBuffer(const InputBuffer&) = delete;
  InputBuffer& operator=(const InputBuffer&) = delete;
  ~InputBuffer() = default;

  // The next byte, 0 to 255, without taking it; endOfInput once input ended.
  int peek() {
    if (next_ == end_ && !refill()) {
      return endOfInput;
    }
    return static_cast<unsigned char>(*next_);
  }

  // Takes the byte that peek() returned; only after it returned one.
  void advance() { ++next_; }

  // What has been read from the descriptor but not yet taken.
  [[nodiscard]] std::span<const char> buffered() const { return {next_, end_}; }

private:
  bool refill();

  int fileDescriptor_;
  std::span<char> storage_;
  OutputBuffer& pairedOutput_;
  const char* next_ = nullptr;
  const char* end_ = nullptr;
  bool ended_ = false;
};

} // namespace guessing_game
