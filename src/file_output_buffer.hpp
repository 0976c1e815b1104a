#pragma once

#include <array>
#include <cstddef>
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
  // On the heap, where pages that are never written cost no memory; on the
  // stack, stack-clash probing would touch every one of them.
  using Buffer = std::array<char, std::size_t{64} * 1024>;
  std::unique_ptr<Buffer> buffer_ = std::make_unique_for_overwrite<Buffer>();
};

} // namespace guessing_game
