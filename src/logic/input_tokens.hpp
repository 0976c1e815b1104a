#pragma once

#include "input_buffer.hpp"

#include <array>
#include <cstddef>
#include <string_view>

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
GuessToken readGuess(InputBuffer& input);

inline constexpr std::size_t maxKeptWordLength = 16;

// The start of a word: answers are compared with short words, and an endless
// word must not grow memory without bound.
class Word {
public:
  [[nodiscard]] std::string_view text() const { return {characters_.data(), length_}; }
  void clear() { length_ = 0; }
  // Keeps the character if there is room; a full word drops it.
  void append(char character) {
    if (length_ < characters_.size()) {
      characters_[length_++] = character;
    }
  }

private:
  std::array<char, maxKeptWordLength> characters_{};
  std::size_t length_ = 0;
};

// Skips whitespace and reads one word, leaving the whitespace after it in the
// input; only the word's first maxKeptWordLength characters are kept. Returns
// false, with an empty word, at end of input.
bool readWord(InputBuffer& input, Word& word);

} // namespace guessing_game
