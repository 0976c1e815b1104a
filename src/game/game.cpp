/*
 * Runs the dialogue as one loop: prompt, read a number, judge it, ask whether to go on. Only a
 * wrong guess within range uses up a guess. Every way out of the loop leads to the closing line.
 */
#include "game.hpp"

#include "input_tokens.hpp"

#include <ostream>
#include <string>
#include <string_view>

namespace guessing_game {
namespace {

constexpr std::string_view guessPrompt = "Guess a number between 0 and 3 (inclusive): ";
constexpr std::string_view keepGuessingQuestion = "would you like to keep guessing? (yes or no) ";
constexpr std::string_view quitAnswer = "no";

void writeRemaining(std::ostream& output, int remainingGuesses) {
  output << "You have " << remainingGuesses << " left\n";
}

} // namespace

int play(std::istream& input, std::ostream& output, int secret) {
  int remainingGuesses = allowedWrongGuesses;
  std::string response;

  writeRemaining(output, remainingGuesses);
  do {
    output << guessPrompt;
    const GuessToken token = readGuess(input);
    if (token.kind == GuessKind::endOfInput) {
      break;
    }
    if (token.kind == GuessKind::notANumber) {
      // Jumps to the loop condition, which still holds: no guess was spent, and response is empty
      // or an earlier answer other than "no".
      continue;
    }
    const int guess = token.value;
    if (guess < lowestNumber || guess > highestNumber) {
      continue;
    }
    if (guess == secret) {
      output << "you win!\n";
      break;
    }
    output << "Guess again\n";
    --remainingGuesses;
    writeRemaining(output, remainingGuesses);
    // Asked even when 0 guesses are left, though the answer then changes nothing.
    output << keepGuessingQuestion;
    if (!readWord(input, response)) {
      break;
    }
  } while (remainingGuesses > 0 && response != quitAnswer);

  output << "Game over!\n";
  return 0;
}

} // namespace guessing_game
