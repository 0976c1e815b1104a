/*
 * Plays whole games whose standard input or output fails, with nobody answering in between. Each
 * entry point prepares the descriptors and hands them to play, which starts the game, waits for
 * its exit and then collects what it wrote.
 */
#include "unusable_console.hpp"

#include "game_process.hpp"

#include <array>
#include <fcntl.h>
#include <stdexcept>
#include <string_view>
#include <unistd.h>

namespace vm_check {
namespace {

struct Pipe {
  Pipe() {
    std::array<int, 2> ends{};
    if (::pipe2(ends.data(), O_CLOEXEC) != 0) {
      throw std::runtime_error("cannot make a pipe");
    }
    reader = ends[0];
    writer = ends[1];
  }
  Pipe(const Pipe&) = delete;
  Pipe& operator=(const Pipe&) = delete;
  ~Pipe() {
    closeIfOpen(reader);
    closeIfOpen(writer);
  }
  int reader = -1;
  int writer = -1;
};

// Plays with the given standard input and with standard output to `output`,
// or to a pipe where that is negative.
UnattendedGame play(int input, int output) {
  // When an output is given, the game does not get this pipe, and the collected output is empty.
  Pipe outputPipe;
  Pipe errorPipe;
  const pid_t pid = startGame(input, output >= 0 ? output : outputPipe.writer, errorPipe.writer);
  // The game alone holds the writing ends now, so reading them ends.
  closeIfOpen(outputPipe.writer);
  closeIfOpen(errorPipe.writer);
  UnattendedGame game;
  // Reading starts only after the exit, so what the game writes must fit in the pipes' buffers.
  game.waitStatus = waitForExit(pid);
  game.output = readAll(outputPipe.reader);
  game.errors = readAll(errorPipe.reader);
  return game;
}

} // namespace

UnattendedGame playWithUnreadableInput() {
  // A directory opens for reading, but read on it fails with EISDIR.
  int directory = ::open("/", O_RDONLY | O_CLOEXEC);
  if (directory < 0) {
    throw std::runtime_error("cannot open /");
  }
  UnattendedGame game = play(directory, -1);
  closeIfOpen(directory);
  return game;
}

UnattendedGame playWithUnwritableOutput() {
  Pipe script;
  // Holds all four possible secrets, so the right guess is among them.
  constexpr std::string_view guesses = "0 1 2 3";
  if (::write(script.writer, guesses.data(), guesses.size()) != static_cast<ssize_t>(guesses.size())) {
    throw std::runtime_error("cannot write the script");
  }
  // With its writer closed, the pipe yields these seven bytes and then the end.
  closeIfOpen(script.writer);
  int full = ::open("/dev/full", O_WRONLY | O_CLOEXEC);
  if (full < 0) {
    throw std::runtime_error("cannot open /dev/full");
  }
  UnattendedGame game = play(script.reader, full);
  closeIfOpen(full);
  return game;
}

} // namespace vm_check
