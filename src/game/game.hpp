#pragma once

#include <iosfwd>

namespace guessing_game {

inline constexpr int lowestNumber = 0;
inline constexpr int highestNumber = 3;
inline constexpr int allowedWrongGuesses = 3;

// Plays one game against the given secret, reading the player's guesses and
// answers from input and writing the dialogue to output. Returns the exit
// status of the game, which is always 0.
int play(std::istream& input, std::ostream& output, int secret);

} // namespace guessing_game
