#include "game.hpp"

#include "dialogue.hpp"
#include "input_tokens.hpp"

namespace guessing_game {
namespace {

void writeRemaining(OutputBuffer& output, int remainingGuesses) {
  output << dialogue::countOpening << remainingGuesses << dialogue::countClosing;
}

} // namespace

void play(InputBuffer& input, OutputBuffer& output, int secret) {
  int remainingGuesses = allowedWrongGuesses;
  Word response;

  writeRemaining(output, remainingGuesses);
  while (true) {
    output << dialogue::guessPrompt;
    const GuessToken token = readGuess(input);
    if (token.kind == GuessKind::endOfInput) {
      break;
    }
    // A token that is not a number in range costs no turn: ask again.
    if (token.kind == GuessKind::notANumber || token.value < lowestNumber || token.value > highestNumber) {
      continue;
    }
    const int guess = token.value;
    if (guess == secret) {
      output << dialogue::win;
      break;
    }
    output << dialogue::guessAgain;
    --remainingGuesses;
    writeRemaining(output, remainingGuesses);
    output << dialogue::keepGuessingQuestion;
    // The answer after the last wrong guess is read, then ignored.
    const bool answered = readWord(input, response);
    if (!answered || remainingGuesses == 0 || response.text() == dialogue::quitAnswer) {
      break;
    }
  }

  output << dialogue::gameOver;
}

} // namespace guessing_game
