#pragma once

#include "constant_text.hpp"
#include "game.hpp"

#include <string_view>

// Every text the game writes or compares an answer with, each in one place.
namespace guessing_game::dialogue {

// The count line: countOpening, the number of wrong guesses left, countClosing.
inline constexpr std::string_view countOpening = "You have ";
inline constexpr std::string_view countClosing = " left\n";

namespace detail {
inline constexpr std::string_view promptOpening = "Guess a number between ";
inline constexpr std::string_view promptBetweenNumbers = " and ";
inline constexpr std::string_view promptClosing = " (inclusive): ";
inline constexpr auto guessPromptText = constant_text::joined(
    constant_text::characters<promptOpening>(), constant_text::decimal<lowestNumber>(),
    constant_text::characters<promptBetweenNumbers>(), constant_text::decimal<highestNumber>(),
    constant_text::characters<promptClosing>());
} // namespace detail

inline constexpr std::string_view guessPrompt = constant_text::view(detail::guessPromptText);
inline constexpr std::string_view win = "you win!\n";
inline constexpr std::string_view guessAgain = "Guess again\n";
inline constexpr std::string_view keepGuessingQuestion = "would you like to keep guessing? (yes or no) ";
inline constexpr std::string_view gameOver = "Game over!\n";
// The one answer that ends the game early; any other lets it go on.
inline constexpr std::string_view quitAnswer = "no";
// On standard error, when the game could not be shown.
inline constexpr std::string_view cannotWrite = "guessing-game: cannot write to standard output\n";

} // namespace guessing_game::dialogue
