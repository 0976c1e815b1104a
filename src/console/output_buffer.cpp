#include "output_buffer.hpp"

#include "waiting_io.hpp"

#include <array>
#include <charconv>
#include <cstring>
#include <limits>

namespace guessing_game {

OutputBuffer::OutputBuffer(int fileDescriptor, std::span<char> storage)
    : fileDescriptor_(fileDescriptor), storage_(storage) {}

OutputBuffer::~OutputBuffer() { flush(); }

OutputBuffer& OutputBuffer::operator<<(std::string_view text) {
  append(text);
  return *this;
}

OutputBuffer& OutputBuffer::operator<<(int number) {
  // A sign and every digit of the widest int.
  std::array<char, std::numeric_limits<int>::digits10 + 2> digits{};
  const auto result = std::to_chars(digits.data(), digits.data() + digits.size(), number);
  append({digits.data(), static_cast<std::size_t>(result.ptr - digits.data())});
  return *this;
}

void OutputBuffer::append(std::string_view text) {
  if (text.size() > storage_.size() - used_) {
    flush();
  }
  if (failed_) {
    return;
  }
  // Text that no buffer could hold goes straight out.
  if (text.size() > storage_.size()) {
    failed_ = !writeAllWaiting(fileDescriptor_, text.data(), text.size());
    return;
  }
  std::memcpy(storage_.data() + used_, text.data(), text.size());
  used_ += text.size();
}

bool OutputBuffer::flush() {
  // Nothing is buffered once a write was refused.
  if (used_ > 0) {
    failed_ = !writeAllWaiting(fileDescriptor_, storage_.data(), used_);
  }
  // What was refused is dropped too, so that no later flush retries it.
  used_ = 0;
  return !failed_;
}

} // namespace guessing_game
