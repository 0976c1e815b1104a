#pragma once

// The game's texts, for writing expected transcripts that read like the
// dialogue itself.

#include <string>

namespace transcript {

inline std::string left(int count) { return "You have " + std::to_string(count) + " left\n"; }
inline const std::string prompt = "Guess a number between 0 and 3 (inclusive): ";
inline const std::string again = "Guess again\n";
inline const std::string question = "would you like to keep guessing? (yes or no) ";
inline const std::string win = "you win!\n";
inline const std::string over = "Game over!\n";

inline std::string repeat(const std::string& text, int times) {
  std::string repeated;
  for (int i = 0; i < times; ++i) {
    repeated += text;
  }
  return repeated;
}

// The lines written after a wrong guess that leaves `count` turns.
inline std::string wrong(int count) { return again + left(count) + question; }

} // namespace transcript
