#pragma once

// A file in memory (memfd) for the console to read or write through its real
// descriptor path, and for the test to fill and read back.

#include <array>
#include <cerrno>
#include <string>
#include <string_view>
#include <sys/mman.h>
#include <system_error>
#include <unistd.h>

class MemoryFile {
public:
  explicit MemoryFile(std::string_view contents = {}) : descriptor_(::memfd_create("console", MFD_CLOEXEC)) {
    if (descriptor_ < 0) {
      throw std::system_error(errno, std::generic_category(), "memfd_create");
    }
    replace(contents);
  }
  MemoryFile(const MemoryFile&) = delete;
  MemoryFile& operator=(const MemoryFile&) = delete;
  ~MemoryFile() { ::close(descriptor_); }

  [[nodiscard]] int descriptor() const { return descriptor_; }

  // Makes `contents` the whole file, to be read from its start.
  void replace(std::string_view contents) const {
    if (::ftruncate(descriptor_, 0) != 0 || ::lseek(descriptor_, 0, SEEK_SET) != 0 ||
        ::write(descriptor_, contents.data(), contents.size()) != static_cast<ssize_t>(contents.size()) ||
        ::lseek(descriptor_, 0, SEEK_SET) != 0) {
      throw std::system_error(errno, std::generic_category(), "filling a memory file");
    }
  }

  // Everything in the file, wherever its offset stands.
  [[nodiscard]] std::string contents() const { return readFrom(0); }

  // What lies from the file's offset on: what a reader has not read yet.
  [[nodiscard]] std::string rest() const { return readFrom(::lseek(descriptor_, 0, SEEK_CUR)); }

private:
  [[nodiscard]] std::string readFrom(off_t offset) const {
    std::string data;
    std::array<char, 4096> chunk{};
    ssize_t count = 0;
    while ((count = ::pread(descriptor_, chunk.data(), chunk.size(), offset)) > 0) {
      data.append(chunk.data(), static_cast<std::size_t>(count));
      offset += count;
    }
    return data;
  }

  int descriptor_;
};
