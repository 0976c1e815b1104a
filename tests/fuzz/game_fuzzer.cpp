// Plays one game per input: the first byte picks the secret, the rest is
// what the player types. Checks what must hold for every input, and aborts
// with the reason when it does not.

#include "game.hpp"
#include "input_buffer.hpp"
#include "memory_file.hpp"
#include "output_buffer.hpp"
#include "transcript.hpp"

#include <array>
#include <cctype>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <string_view>

namespace {

using namespace transcript;

[[noreturn]] void fail(const char* reason, std::string_view output) {
  std::fprintf(stderr, "check failed: %s\noutput was:\n%.*s\n", reason, static_cast<int>(output.size()),
               output.data());
  std::abort();
}

bool isSpace(char c) { return std::isspace(static_cast<unsigned char>(c)) != 0; }
bool isDigit(char c) { return std::isdigit(static_cast<unsigned char>(c)) != 0; }

// Each read of a guess takes at least a whole whitespace-separated token,
// unless a number ends inside the token, which then goes on as a new one.
std::size_t countGuessableTokens(std::string_view input) {
  std::size_t tokens = 0;
  bool inToken = false;
  for (std::size_t i = 0; i < input.size(); ++i) {
    const bool startsAfterNumber = i > 0 && isDigit(input[i - 1]) && !isDigit(input[i]);
    if (isSpace(input[i])) {
      inToken = false;
    } else if (!inToken || startsAfterNumber) {
      inToken = true;
      ++tokens;
    }
  }
  return tokens;
}

// Walks the output through the only orders in which the game writes its
// texts: the opening count, then turns of a prompt followed by nothing (an
// ignored token), a win, or a wrong guess with the next count and the
// question; the last line closes it once, and nothing follows.
class TranscriptCheck {
public:
  TranscriptCheck(std::string_view input, int secret, std::string_view output)
      : input_(input), secret_(secret), whole_(output), rest_(output) {}

  void run() {
    expect(left(remaining_), "the game must open with the count of wrong guesses allowed");
    std::size_t prompts = 0;
    bool over = false;
    while (!over) {
      expect(prompt, "a turn must start with the guess prompt");
      ++prompts;
      over = finishTurn();
    }
    if (!rest_.empty()) {
      fail("nothing may follow the end of the game", whole_);
    }
    if (prompts > countGuessableTokens(input_) + 1) {
      fail("each prompt but the last must consume input", whole_);
    }
  }

private:
  // What follows a prompt; true once the game is over.
  bool finishTurn() {
    if (rest_.starts_with(prompt)) {
      return false;
    }
    if (consume(over)) {
      return true;
    }
    if (consume(win)) {
      if (input_.find(std::to_string(secret_)) == std::string_view::npos) {
        fail("a win needs the secret in the input", whole_);
      }
      expect(over, "a win must be followed by the end of the game");
      return true;
    }
    expect(again, "only the game's own texts may follow a prompt");
    if (--remaining_ < 0) {
      fail("no more wrong guesses than allowed", whole_);
    }
    expect(left(remaining_), "a wrong guess must be followed by the next count");
    expect(question, "the count after a wrong guess must be followed by the question");
    if (consume(over)) {
      return true;
    }
    if (remaining_ == 0) {
      fail("no turn may follow the last wrong guess", whole_);
    }
    return false;
  }

  bool consume(std::string_view text) {
    if (!rest_.starts_with(text)) {
      return false;
    }
    rest_.remove_prefix(text.size());
    return true;
  }

  void expect(std::string_view text, const char* reason) {
    if (!consume(text)) {
      fail(reason, whole_);
    }
  }

  std::string_view input_;
  int secret_;
  std::string_view whole_;
  std::string_view rest_;
  int remaining_ = wrongGuesses;
};

// Small buffers, so that inputs of a few hundred bytes reach the paths of a
// full output buffer and of tokens split across reads.
std::array<char, 61> inputStorage;
std::array<char, 127> outputStorage;

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  if (size == 0) {
    return 0;
  }
  static const MemoryFile inputFile;
  static const MemoryFile outputFile;
  const int secret =
      transcript::lowestNumber + data[0] % (transcript::highestNumber - transcript::lowestNumber + 1);
  const std::string_view typed(reinterpret_cast<const char*>(data) + 1, size - 1);
  inputFile.replace(typed);
  outputFile.replace({});

  {
    guessing_game::OutputBuffer output(outputFile.descriptor(), outputStorage);
    guessing_game::InputBuffer input(inputFile.descriptor(), inputStorage, output);
    guessing_game::play(input, output, secret);
    if (!output.flush()) {
      fail("the game's output must be written", {});
    }
  }
  const std::string written = outputFile.contents();
  TranscriptCheck(typed, secret, written).run();
  return 0;
}
