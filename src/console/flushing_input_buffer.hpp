#pragma once

#include "console_buffer.hpp"

#include <iosfwd>
#include <memory>
#include <streambuf>

namespace guessing_game {

// Reads a file descriptor, and flushes the paired output stream right before
// it asks the system for more bytes: the rule C gives line-buffered streams.
// Whatever the program wrote is then on screen exactly when it may have to
// wait for the player, while a script's buffered input costs no flush at all.
// Flushing when the buffer runs dry, not when a read starts, matters: a read
// can skip buffered whitespace and only then block.
class FlushingInputBuffer final : public std::streambuf {
public:
  FlushingInputBuffer(int fileDescriptor, std::ostream& pairedOutput);

protected:
  int_type underflow() override;

private:
  int fileDescriptor_;
  std::ostream& pairedOutput_;
  std::unique_ptr<ConsoleBuffer> buffer_ = makeConsoleBuffer();
};

} // namespace guessing_game
