#include "file_output_buffer.hpp"
#include "flushing_input_buffer.hpp"
#include "game.hpp"
#include "secret_draw.hpp"
#include "waiting_io.hpp"
#ifdef GUESSING_GAME_SANDBOX
#include "stdio_sandbox.hpp"
#endif

#include <cstdlib>
#include <ctime>
#include <istream>
#include <ostream>
#include <string_view>
#include <unistd.h>

int main() {
  const int secret = guessing_game::drawSecret(std::time(nullptr));

  // Own buffers instead of the standard console streams: output is flushed
  // only when the game is about to wait for input, and start-up skips the
  // set-up of eight global streams.
  guessing_game::FileOutputBuffer outputBuffer(STDOUT_FILENO);
  std::ostream output(&outputBuffer);
  guessing_game::FlushingInputBuffer inputBuffer(STDIN_FILENO, output);
  std::istream input(&inputBuffer);

#ifdef GUESSING_GAME_SANDBOX
  // Everything the game needs is set up: from here on it only reads, writes
  // and exits. Where the kernel refuses the filter, it plays unconfined.
  guessing_game::enterStdioSandbox();
#endif

  const int status = guessing_game::play(input, output, secret);

  // A game that could not be shown must not look like one that was played.
  if (!output.flush()) {
    constexpr std::string_view message = "guessing-game: cannot write to standard output\n";
    guessing_game::writeAllWaiting(STDERR_FILENO, message.data(), message.size());
    return EXIT_FAILURE;
  }
  return status;
}
