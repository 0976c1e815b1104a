#pragma once

#include "input_buffer.hpp"
#include "output_buffer.hpp"

namespace guessing_game {

inline constexpr int lowestNumber = 0;
inline constexpr int highestNumber = 3;
inline constexpr int allowedWrongGuesses = 3;

// Plays one game against the given secret, reading the player's guesses and
// answers from input and writing the dialogue to output.
void play(InputBuffer& input, OutputBuffer& output, int secret);

} // namespace guessing_game
