/*
 * Checks how readGuess and readWord cut input into tokens, and how much of it they consume. A test
 * wraps a script in a ScriptedInput, passes its buffer to a reader, then compares the result and
 * often what rest() still holds, so a byte taken too many or too few shows. The table of guesses
 * runs once with a large buffer and once with a one-byte buffer, and must give the same answers
 * both times.
 */
#include "input_buffer.hpp"
#include "input_tokens.hpp"
#include "memory_file.hpp"
#include "output_buffer.hpp"

#include <gtest/gtest.h>

#include <climits>
#include <cstddef>
#include <ostream>
#include <string>
#include <string_view>
#include <vector>

namespace {

using guessing_game::GuessKind;

// Input from a memory file through a buffer of the given size: a buffer of
// one byte puts every byte at the start of a read from the system.
class ScriptedInput {
public:
  explicit ScriptedInput(std::string_view script, std::size_t bufferSize = std::size_t{64} * 1024)
      : file_(script), storage_(bufferSize) {}

  guessing_game::InputBuffer& buffer() { return input_; }

  // What is left to read, buffered or not.
  [[nodiscard]] std::string rest() const {
    // Buffered bytes have already been read from the file, so they come before what the file still
    // holds.
    const auto buffered = input_.buffered();
    return std::string(buffered.begin(), buffered.end()) + file_.rest();
  }

private:
  // The order of these members matters. They are built from top to bottom, and input_ needs the
  // descriptor, the storage and output_ ready. They are destroyed in reverse, so output_, which
  // writes pending text when destroyed, goes while its storage and file still exist.
  MemoryFile file_;
  MemoryFile outputFile_;
  std::vector<char> outputStorage_ = std::vector<char>(64);
  guessing_game::OutputBuffer output_{outputFile_.descriptor(), outputStorage_};
  std::vector<char> storage_;
  guessing_game::InputBuffer input_{file_.descriptor(), storage_, output_};
};

struct GuessCase {
  // Becomes part of the test's name, so it must be unique in the table and hold only letters,
  // digits and underscores.
  const char* name;
  // A std::string, since a row with a NUL byte must give its length: a bare literal would stop at
  // the NUL.
  std::string input;
  GuessKind kind;
  // Compared only when kind is number; the other rows put 0 here.
  int value;
  std::string rest;
};

std::ostream& operator<<(std::ostream& out, const GuessCase& c) { return out << c.name; }

// A number ends at the first byte that is not a digit, and that byte stays: "3x y" gives 3 and
// leaves "x y". A token that does not start as a number is dropped up to the next whitespace: "-x5
// 2" leaves " 2". Digits beyond the range of int are still consumed, so "99999999999abc" gives
// INT_MAX and leaves "abc".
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

    // Bytes that are neither ASCII digits nor whitespace, first in a token
    // and inside one: none is the end of input, however a char converts.
    {"nul_starts_a_word", std::string("\0x 1", 4), GuessKind::notANumber, 0, " 1"},
    {"byte_0x80_starts_a_word", "\x80 1", GuessKind::notANumber, 0, " 1"},
    {"byte_0xff_starts_a_word", "\xff 1", GuessKind::notANumber, 0, " 1"},
    {"nul_ends_a_number", std::string("2\0 1", 4), GuessKind::number, 2, std::string("\0 1", 3)},
    {"byte_0x80_ends_a_number", "2\x80 1", GuessKind::number, 2, "\x80 1"},
    {"byte_0xff_ends_a_number", "2\xff 1", GuessKind::number, 2, "\xff 1"},
    {"byte_0xff_inside_a_word", "a\xff\xffz 1", GuessKind::notANumber, 0, " 1"},
    {"byte_0xff_after_a_sign", "-\xff 1", GuessKind::notANumber, 0, " 1"},
};

class ReadGuess : public ::testing::TestWithParam<GuessCase> {
protected:
  static void expectToken(ScriptedInput& input) {
    const GuessCase& c = GetParam();
    const auto token = guessing_game::readGuess(input.buffer());

    EXPECT_EQ(token.kind, c.kind);
    if (c.kind == GuessKind::number) {
      EXPECT_EQ(token.value, c.value);
    }
    // Checked for all kinds, as dropped words and the end of input also have an exact stopping
    // point.
    EXPECT_EQ(input.rest(), c.rest);
  }
};

TEST_P(ReadGuess, TakesTheNumberAndLeavesTheRest) {
  ScriptedInput input(GetParam().input);
  expectToken(input);
}

// Here "-3\n" arrives in three reads, so the reader must carry the sign and the value across
// refills.
TEST_P(ReadGuess, IsTheSameWhenEveryByteIsReadAlone) {
  ScriptedInput input(GetParam().input, /*bufferSize=*/1);
  expectToken(input);
}

INSTANTIATE_TEST_SUITE_P(Tokens, ReadGuess, ::testing::ValuesIn(guessCases),
                         [](const auto& info) { return std::string(info.param.name); });

TEST(ReadGuess, EndOfInputStaysEndedAfterANumber) {
  ScriptedInput input("7");
  EXPECT_EQ(guessing_game::readGuess(input.buffer()).kind, GuessKind::number);
  EXPECT_EQ(guessing_game::readGuess(input.buffer()).kind, GuessKind::endOfInput);
  EXPECT_EQ(guessing_game::readGuess(input.buffer()).kind, GuessKind::endOfInput);
}

TEST(ReadWord, TakesOneWordAndLeavesTheWhitespaceAfterIt) {
  ScriptedInput input("\n  no thanks");
  guessing_game::Word word;

  ASSERT_TRUE(guessing_game::readWord(input.buffer(), word));
  EXPECT_EQ(word.text(), "no");
  EXPECT_EQ(input.rest(), " thanks");
}

TEST(ReadWord, KeepsBytesThatAreNotAscii) {
  for (const std::size_t bufferSize : {std::size_t{1}, std::size_t{64}}) {
    ScriptedInput input(std::string("\xff\x80\0\xffn o", 7), bufferSize);
    guessing_game::Word word;

    ASSERT_TRUE(guessing_game::readWord(input.buffer(), word));
    EXPECT_EQ(word.text(), std::string_view("\xff\x80\0\xffn", 5));
    EXPECT_EQ(input.rest(), " o");
  }
}

// The word still holds "no" from the first call, so the empty text proves that the failing call
// cleared it.
TEST(ReadWord, FailsAtEndOfInputAndClearsTheWord) {
  ScriptedInput input("no \n");
  guessing_game::Word word;

  ASSERT_TRUE(guessing_game::readWord(input.buffer(), word));
  EXPECT_FALSE(guessing_game::readWord(input.buffer(), word));
  EXPECT_EQ(word.text(), "");
}

TEST(ReadWord, KeepsOnlyTheStartOfAnOverlongWordButConsumesAllOfIt) {
  // What follows the kept start differs from it, so that a full word that
  // took later characters in would show them.
  const std::string keptStart = "no" + std::string(guessing_game::maxKeptWordLength - 2, 'o');
  // The tail is longer than the default buffer of 65536 bytes, so dropping it has to go on across
  // a refill.
  ScriptedInput input(keptStart + std::string(100000, 'x') + " next");
  guessing_game::Word word;

  ASSERT_TRUE(guessing_game::readWord(input.buffer(), word));
  EXPECT_EQ(word.text(), keptStart);
  // Guards the kept length itself: if it were 2, a long word starting with "no" would be cut down
  // to a plain "no".
  EXPECT_NE(word.text(), "no");
  EXPECT_EQ(input.rest(), " next");
}

} // namespace
