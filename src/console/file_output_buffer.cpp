#include "file_output_buffer.hpp"

#include "waiting_io.hpp"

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
  const bool written = writeAllWaiting(fileDescriptor_, pbase(), static_cast<std::size_t>(pptr() - pbase()));
  // What could not be written is dropped too, so that a later flush does not
  // retry it forever; the stream reports the failure.
  setp(buffer_->data(), buffer_->data() + buffer_->size());
  return written;
}

} // namespace guessing_game
