/*
 * Pins down how much of a stream readGuess and readWord consume as well as what they return, since
 * whatever one call leaves is what the next one reads. A table of inputs drives the guess cases,
 * and separate tests cover repeated reads at the end of input and the word reader. Each test takes
 * its input from a fresh string stream.
 */
#include "input_tokens.hpp"

#include <gtest/gtest.h>

#include <climits>
#include <iterator>
#include <sstream>
#include <string>
#include <vector>

namespace {

using guessing_game::GuessKind;

// Drains the stream buffer directly, so leading whitespace is kept. Nothing is left to read
// afterwards, so this comes last in a test.
std::string rest(std::istream& input) {
  input.clear();
  return {std::istreambuf_iterator<char>(input), {}};
}

struct GuessCase {
  const char* name;
  std::string input;
  GuessKind kind;
  // Compared only when the kind is number; the other rows just put 0 here.
  int value;
  std::string rest;
};

// GoogleTest prints a failing parameter through this, by name instead of as raw bytes.
std::ostream& operator<<(std::ostream& out, const GuessCase& c) { return out << c.name; }

// A number ends at its first non-digit, so "3x y" leaves "x y", while a non-number is dropped up
// to whitespace: "-x5 2" loses the 5 too and leaves " 2". An out-of-range number still consumes
// all its digits.
const std::vector<GuessCase> guessCases = {
    {"digits", "  12 x", GuessKind::number, 12, " x"},
    {"plus", "+3\n", GuessKind::number, 3, "\n"},
    {"minus", "-3\n", GuessKind::number, -3, "\n"},
    {"minus_zero", "-0", GuessKind::number, 0, ""},
    {"stops_before_letter", "3x y", GuessKind::number, 3, "x y"},
    {"stops_before_second_sign", "3-1", GuessKind::number, 3, "-1"},
    {"int_max", "2147483647", GuessKind::number, INT_MAX, ""},
    {"int_min", "-2147483648", GuessKind::number, INT_MIN, ""},
    {"saturates_high", "99999999999abc", GuessKind::number, INT_MAX, "abc"},
    {"saturates_low", "-99999999999 1", GuessKind::number, INT_MIN, " 1"},
    {"word_dropped_to_whitespace", "abc\t1", GuessKind::notANumber, 0, "\t1"},
    {"sign_without_digits", "+\n1", GuessKind::notANumber, 0, "\n1"},
    {"sign_then_word", "-x5 2", GuessKind::notANumber, 0, " 2"},
    {"word_at_end", "abc", GuessKind::notANumber, 0, ""},
    {"empty", "", GuessKind::endOfInput, 0, ""},
    {"only_whitespace", " \r\n\t\v\f", GuessKind::endOfInput, 0, ""},
};

class ReadGuess : public ::testing::TestWithParam<GuessCase> {};

TEST_P(ReadGuess, TakesTheNumberAndLeavesTheRest) {
  const GuessCase& c = GetParam();
  std::istringstream input(c.input);

  const auto token = guessing_game::readGuess(input);

  EXPECT_EQ(token.kind, c.kind);
  if (c.kind == GuessKind::number) {
    EXPECT_EQ(token.value, c.value);
  }
  EXPECT_EQ(rest(input), c.rest);
}

// The names become part of the test names, so they must be unique and hold only letters, digits
// and underscores.
INSTANTIATE_TEST_SUITE_P(Tokens, ReadGuess, ::testing::ValuesIn(guessCases),
                         [](const auto& info) { return std::string(info.param.name); });

TEST(ReadGuess, EndOfInputStaysEndedAfterANumber) {
  std::istringstream input("7");
  EXPECT_EQ(guessing_game::readGuess(input).kind, GuessKind::number);
  EXPECT_EQ(guessing_game::readGuess(input).kind, GuessKind::endOfInput);
  EXPECT_EQ(guessing_game::readGuess(input).kind, GuessKind::endOfInput);
}

TEST(ReadWord, TakesOneWordAndLeavesTheWhitespaceAfterIt) {
  std::istringstream input("\n  no thanks");
  std::string word;

  ASSERT_TRUE(guessing_game::readWord(input, word));
  EXPECT_EQ(word, "no");
  EXPECT_EQ(rest(input), " thanks");
}

TEST(ReadWord, FailsAtEndOfInputAndClearsTheWord) {
  std::istringstream input(" \n");
  // Starts non-empty because a plain >> that meets the end of input would leave the old word in
  // place.
  std::string word = "no";

  EXPECT_FALSE(guessing_game::readWord(input, word));
  EXPECT_EQ(word, "");
}

TEST(ReadWord, KeepsOnlyTheStartOfAnOverlongWordButConsumesAllOfIt) {
  std::istringstream input("no" + std::string(100000, 'o') + " next");
  std::string word;

  ASSERT_TRUE(guessing_game::readWord(input, word));
  EXPECT_EQ(word, "no" + std::string(guessing_game::maxKeptWordLength - 2, 'o'));
  // With a limit of two, the cut word would equal "no" and still pass the check above.
  EXPECT_NE(word, "no");
  EXPECT_EQ(rest(input), " next");
}

} // namespace
