#pragma once

// The game's texts and rules as the tests' copy of the dialogue has them,
// for writing expected transcripts that read like the dialogue itself.

#include "dialogue_copy.h"

#include <string>

namespace transcript {

// Where the copy is, for a failure to name.
inline constexpr const char* copyFile = DIALOGUE_COPY_FILE;
inline constexpr int lowestNumber = RULE_LOWEST_NUMBER;
inline constexpr int highestNumber = RULE_HIGHEST_NUMBER;
inline constexpr int wrongGuesses = RULE_WRONG_GUESSES;
// The numbers next to the range, outside it.
inline constexpr int belowRange = lowestNumber - 1;
inline constexpr int aboveRange = highestNumber + 1;

inline std::string left(int count) {
  return DIALOGUE_COUNT_OPENING + std::to_string(count) + DIALOGUE_COUNT_CLOSING;
}
inline const std::string prompt = DIALOGUE_PROMPT;
inline const std::string again = DIALOGUE_AGAIN;
inline const std::string question = DIALOGUE_QUESTION;
inline const std::string win = DIALOGUE_WIN;
inline const std::string over = DIALOGUE_OVER;
inline const std::string cannotWrite = DIALOGUE_CANNOT_WRITE;

inline std::string repeat(const std::string& text, int times) {
  std::string repeated;
  for (int i = 0; i < times; ++i) {
    repeated += text;
  }
  return repeated;
}

// The lines written after the wrong guess that makes `made` of them.
inline std::string wrong(int made) { return again + left(wrongGuesses - made) + question; }

} // namespace transcript
