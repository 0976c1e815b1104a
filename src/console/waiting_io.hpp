#pragma once

#include <cstddef>
#include <sys/types.h>

namespace guessing_game {

// read(2) and write(2) for a descriptor that may have been left non-blocking
// by another program sharing the open file: instead of failing with EAGAIN
// they wait with poll(2) until the descriptor is ready. The file's flags are
// never changed, since every process sharing it would see the change.

// Reads up to `size` bytes; 0 at end of input, -1 on an error.
ssize_t readWaiting(int fileDescriptor, char* data, std::size_t size);

// Writes all `size` bytes; false on an error, when some may be lost.
bool writeAllWaiting(int fileDescriptor, const char* data, std::size_t size);

} // namespace guessing_game
