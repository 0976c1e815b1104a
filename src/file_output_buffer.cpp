#include "file_output_buffer.hpp"

#include <cerrno>
#include <unistd.h>

namespace guessing_game {

FileOutputBuffer::FileOutputBuffer(int fileDescriptor) : fileDescriptor_(fileDescriptor) {
  setp(buffer_->data(), buffer_->data() + buffer_->size());
}

FileOutputBuffer::~FileOutputBuffer() { writePending(); }

FileOutputBuffer::int_type FileOutputBuffer::overflow(int_type c) {
  if (!writePending()) {
    return traits_type::eof();
  }
  if (!traits_type::eq_int_type(c, traits_type::eof())) {
    *pptr() = traits_type::to_char_type(c);
    pbump(1);
  }
  return traits_type::not_eof(c);
}

int FileOutputBuffer::sync() { return writePending() ? 0 : -1; }

bool FileOutputBuffer::writePending() {
  const char* next = pbase();
  const char* const end = pptr();
  bool written = true;
  while (next < end && written) {
    const ssize_t count = ::write(fileDescriptor_, next, static_cast<std::size_t>(end - next));
    if (count > 0) {
      next += count;
    } else if (count == 0 || errno != EINTR) {
      written = false;
    }
  }
  // What could not be written is dropped too, so that a later flush does not
  // retry it forever; the stream reports the failure.
  setp(buffer_->data(), buffer_->data() + buffer_->size());
  return written;
}

} // namespace guessing_game
