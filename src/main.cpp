#include "dialogue.hpp"
#include "game.hpp"
#include "input_buffer.hpp"
#include "output_buffer.hpp"
#include "secret_draw.hpp"
#include "waiting_io.hpp"
#ifdef GUESSING_GAME_SANDBOX
#include "stdio_sandbox.hpp"
#endif

#include <array>
#include <cstddef>
#include <cstdlib>
#include <ctime>
#include <string_view>
#include <unistd.h>

namespace {

// In static storage: pages that are never touched cost no memory, there is
// no heap to set up, and nothing is left to free once the game is confined.
// On the stack, stack-clash probing would touch every page.
constexpr std::size_t consoleBufferSize = std::size_t{64} * 1024;
constinit std::array<char, consoleBufferSize> outputStorage{};
constinit std::array<char, consoleBufferSize> inputStorage{};

} // namespace

int main() {
  const int secret = guessing_game::drawSecret(std::time(nullptr));

  guessing_game::OutputBuffer output(STDOUT_FILENO, outputStorage);
  guessing_game::InputBuffer input(STDIN_FILENO, inputStorage, output);

#ifdef GUESSING_GAME_SANDBOX
  // Everything the game needs is set up: from here on it only reads, writes
  // and exits. Where the kernel refuses the filter, it plays unconfined.
  guessing_game::enterStdioSandbox();
#endif

  guessing_game::play(input, output, secret);

  // A game that could not be shown must not look like one that was played.
  if (!output.flush()) {
    constexpr std::string_view message = guessing_game::dialogue::cannotWrite;
    guessing_game::writeAllWaiting(STDERR_FILENO, message.data(), message.size());
    return EXIT_FAILURE;
  }
  return EXIT_SUCCESS;
}
