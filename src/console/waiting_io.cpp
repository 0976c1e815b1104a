#include "waiting_io.hpp"

#include <cerrno>
#include <poll.h>
#include <unistd.h>

namespace guessing_game {
namespace {

// Waits until the descriptor is ready for `events` or has hung up or failed,
// which the next read or write then reports; false if poll itself failed.
bool waitUntilReady(int fileDescriptor, short events) {
  pollfd entry{fileDescriptor, events, 0};
  int ready = 0;
  do {
    ready = ::poll(&entry, 1, -1);
  } while (ready < 0 && errno == EINTR);
  return ready > 0;
}

// After a read or write failed with errno: whether to try it again, once the
// descriptor is ready where it would have blocked.
bool mayRetry(int fileDescriptor, short events) {
  if (errno == EINTR) {
    return true;
  }
  return (errno == EAGAIN || errno == EWOULDBLOCK) && waitUntilReady(fileDescriptor, events);
}

} // namespace

ssize_t readWaiting(int fileDescriptor, char* data, std::size_t size) {
  while (true) {
    const ssize_t count = ::read(fileDescriptor, data, size);
    if (count >= 0) {
      return count;
    }
    if (!mayRetry(fileDescriptor, POLLIN)) {
      return -1;
    }
  }
}

bool writeAllWaiting(int fileDescriptor, const char* data, std::size_t size) {
  const char* const end = data + size;
  while (data < end) {
    const ssize_t count = ::write(fileDescriptor, data, static_cast<std::size_t>(end - data));
    if (count > 0) {
      data += count;
    } else if (count == 0 || !mayRetry(fileDescriptor, POLLOUT)) {
      return false;
    }
  }
  return true;
}

} // namespace guessing_game
