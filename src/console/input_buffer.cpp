#include "input_buffer.hpp"

#include "waiting_io.hpp"

namespace guessing_game {

InputBuffer::InputBuffer(int fileDescriptor, std::span<char> storage, OutputBuffer& pairedOutput)
    : fileDescriptor_(fileDescriptor), storage_(storage), pairedOutput_(pairedOutput) {}

bool InputBuffer::refill() {
  if (ended_) {
    return false;
  }
  // A player who cannot see the game is not asked for more of it.
  if (!pairedOutput_.flush()) {
    ended_ = true;
    return false;
  }
  const ssize_t count = readWaiting(fileDescriptor_, storage_.data(), storage_.size());
  if (count <= 0) {
    ended_ = true;
    return false;
  }
  next_ = storage_.data();
  end_ = next_ + count;
  return true;
}

} // namespace guessing_game
