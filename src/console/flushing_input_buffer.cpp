/*
 * Characters come straight from the get area; once that is empty, underflow() flushes, reads a
 * block and resets the area.
 */
#include "flushing_input_buffer.hpp"

#include "waiting_io.hpp"

#include <ostream>

namespace guessing_game {

FlushingInputBuffer::FlushingInputBuffer(int fileDescriptor, std::ostream& pairedOutput)
    : fileDescriptor_(fileDescriptor), pairedOutput_(pairedOutput) {}

FlushingInputBuffer::int_type FlushingInputBuffer::underflow() {
  if (gptr() < egptr()) {
    return traits_type::to_int_type(*gptr());
  }
  pairedOutput_.flush();
  const ssize_t count = readWaiting(fileDescriptor_, buffer_->data(), buffer_->size());
  // A read error ends the input just as its end does.
  if (count <= 0) {
    // The get area stays empty, so a later call reads again: nothing here remembers the end.
    return traits_type::eof();
  }
  setg(buffer_->data(), buffer_->data(), buffer_->data() + count);
  return traits_type::to_int_type(*gptr());
}

} // namespace guessing_game
