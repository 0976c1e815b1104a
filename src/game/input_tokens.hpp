#pragma once

#include <cstddef>
#include <iosfwd>
#include <string>

namespace guessing_game {

enum class GuessKind {
  number,     // value holds the number, saturated to the range of int
  notANumber, // the token was dropped up to the next whitespace
  endOfInput, // input ended or could not be read
};

struct GuessToken {
  GuessKind kind;
  int value;
};

// Skips whitespace, then reads an optional sign and decimal digits, stopping
// before the first character that cannot continue the number. Anything that
// does not start with a number is dropped up to, not including, the next
// whitespace, so that a stray token can neither count as a guess nor stall the
// game. A number too large for int saturates, which keeps it out of any range
// the game accepts.
GuessToken readGuess(std::istream& input);

inline constexpr std::size_t maxKeptWordLength = 16;

// Skips whitespace and reads one word, leaving the whitespace after it in the
// input. Returns false at end of input. Only the word's first
// maxKeptWordLength characters are kept: answers are compared with short
// words, and an endless word must not grow memory without bound.
bool readWord(std::istream& input, std::string& word);

} // namespace guessing_game
