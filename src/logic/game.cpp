#include "game.hpp"

#include "input_tokens.hpp"

#include <string_view>

namespace guessing_game {
namespace {

constexpr std::string_view guessPrompt = "Guess a number between 0 and 3 (inclusive): ";
constexpr std::string_view keepGuessingQuestion = "would you like to keep guessing? (yes or no) ";
constexpr std::string_view quitAnswer = "no";

void writeRemaining(OutputBuffer& output, int remainingGuesses) {
  output << "You have " << remainingGuesses << " left\n";
}

} // namespace

void play(InputBuffer& input, OutputBuffer& output, int secret) {
  int remainingGuesses = allowedWrongGuesses;
  Word response;

  writeRemaining(output, remainingGuesses);
  while (true) {
    output << guessPrompt;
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
      output << "you win!\n";
      break;
    }
    output << "Guess again\n";
    --remainingGuesses;
    writeRemaining(output, remainingGuesses);
    output << keepGuessingQuestion;
    // The answer after the last wrong guess is read, then ignored.
    const bool answered = readWord(input, response);
    if (!answered || remainingGuesses == 0 || response.text() == quitAnswer) {
      break;
    }
  }

  output << "Game over!\n";
}

} // namespace guessing_game
