#pragma once

#include "console_buffer.hpp"

#include <memory>
#include <streambuf>

namespace guessing_game {

// Collects output in memory and writes it to a file descriptor when full or
// flushed. It never flushes by itself on a line end: whoever reads input
// decides when output must be on screen.
class FileOutputBuffer final : public std::streambuf {
public:
  explicit FileOutputBuffer(int fileDescriptor);
  FileOutputBuffer(const FileOutputBuffer&) = delete;
  FileOutputBuffer& operator=(const FileOutputBuffer&) = delete;
  ~FileOutputBuffer() override;

protected:
  int_type overflow(int_type c) override;
  int sync() override;

private:
  // Writes out what is buffered; false if the system refused it.
  bool writePending();

  int fileDescriptor_;
  std::unique_ptr<ConsoleBuffer> buffer_ = makeConsoleBuffer();
};

} // namespace guessing_game
