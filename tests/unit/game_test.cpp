#include "game.hpp"
#include "input_buffer.hpp"
#include "memory_file.hpp"
#include "output_buffer.hpp"
#include "transcript.hpp"

#include <gtest/gtest.h>

#include <array>
#include <cstddef>
#include <ostream>
#include <pty.h>
#include <string>
#include <string_view>
#include <termios.h>
#include <unistd.h>
#include <vector>

namespace {

using namespace transcript;

struct PlayedGame {
  std::string output;
  std::string unread; // buffered by the game, or never read from its input
};

// Plays one game through the console's real descriptor path: the script in
// a memory file as input, output into another, each buffer of the given size.
PlayedGame playScript(std::string_view script, int secret,
                      std::size_t inputBufferSize = std::size_t{64} * 1024) {
  const MemoryFile inputFile(script);
  const MemoryFile outputFile;
  std::vector<char> inputStorage(inputBufferSize);
  std::vector<char> outputStorage(std::size_t{64} * 1024);
  guessing_game::OutputBuffer output(outputFile.descriptor(), outputStorage);
  guessing_game::InputBuffer input(inputFile.descriptor(), inputStorage, output);

  guessing_game::play(input, output, secret);

  EXPECT_TRUE(output.flush());
  const auto buffered = input.buffered();
  return {outputFile.contents(), std::string(buffered.begin(), buffered.end()) + inputFile.rest()};
}

struct GameCase {
  const char* name;
  int secret;
  std::string input;
  std::string expected;
  std::string unread; // what the game must leave in the input
};

std::ostream& operator<<(std::ostream& out, const GameCase& c) { return out << c.name; }

const std::string start = left(wrongGuesses) + prompt;

// The number `fromLowest` places above the lowest, and its text.
int number(int fromLowest) { return lowestNumber + fromLowest; }
std::string typed(int fromLowest) { return std::to_string(number(fromLowest)); }
// Numbers outside the range: one next to each end, and farther ones.
const std::string below = std::to_string(belowRange);
const std::string above = std::to_string(aboveRange);
const std::string farBelow = std::to_string(belowRange - (highestNumber - lowestNumber));
const std::string farAbove = std::to_string(aboveRange + 100);

// 2^64 + n in decimal, for n from -6 up.
std::string twoTo64Plus(int n) {
  constexpr unsigned long long tenths = 1'844'674'407'370'955'161ULL; // 2^64 = tenths * 10 + 6
  const int units = 6 + n;
  return std::to_string(tenths + static_cast<unsigned long long>(units / 10)) + std::to_string(units % 10);
}

// A number that is not the highest, for the wrong guess that makes `made`.
int wrongNumber(int made) { return lowestNumber + (made - 1) % (highestNumber - lowestNumber); }

// A game of every wrong guess allowed against the highest number: each
// guess followed by `answer`, and by `between` before the next guess, the
// last by `lastAnswer`; then `unread`, which the game must leave.
GameCase allWrongGuesses(const char* name, const std::string& answer, const std::string& between,
                         const std::string& lastAnswer, const std::string& unread) {
  std::string input;
  std::string expected = start;
  for (int made = 1; made <= wrongGuesses; ++made) {
    const bool last = made == wrongGuesses;
    input += std::to_string(wrongNumber(made)) + (last ? lastAnswer : answer + between);
    expected += wrong(made);
    if (!last) {
      expected += between.empty() ? prompt : prompt + prompt;
    }
  }
  return {name, highestNumber, input + unread, expected + over, unread};
}

// The cases take the numbers of the range by their place from the lowest,
// and need at least four of them.
const std::vector<GameCase> gameCases = {
    // Main paths.
    {"win_at_once", number(2), typed(2) + "\n", start + win + over, "\n"},
    {"win_reads_exactly_one_token", number(0), typed(0) + " " + typed(1) + " yes\n", start + win + over,
     " " + typed(1) + " yes\n"},
    allWrongGuesses("all_wrong_answered_yes", "\nyes\n", "", "\nyes",
                    "\n" + std::to_string(highestNumber) + "\n"),
    allWrongGuesses("last_answer_is_read_then_ignored", " yes ", "", " no", ""),
    {"no_ends_early", number(1), typed(0) + "\nno\n" + typed(1) + "\n", start + wrong(1) + over,
     "\n" + typed(1) + "\n"},
    {"no_thanks_reads_only_no", number(1), typed(0) + "\nno thanks\n", start + wrong(1) + over, " thanks\n"},
    {"no_at_end_of_input", number(1), typed(0) + " no", start + wrong(1) + over, ""},
    {"no_after_a_yes", number(3), typed(0) + " yes " + typed(1) + " no " + typed(2),
     start + wrong(1) + prompt + wrong(2) + over, " " + typed(2)},
    {"win_after_wrong_guess", number(2), typed(1) + "\nyes\n" + typed(2) + "\n",
     start + wrong(1) + prompt + win + over, "\n"},
    {"guess_and_answer_on_one_line", number(2), typed(0) + " yes\n" + typed(2) + "\n",
     start + wrong(1) + prompt + win + over, "\n"},
    {"out_of_range_numbers_are_ignored", number(2),
     below + "\n" + above + "\n" + farBelow + "\n" + farAbove + "\n" + typed(2) + "\n",
     start + prompt + prompt + prompt + prompt + win + over, "\n"},
    {"ten_out_of_range_numbers_change_nothing", number(0),
     repeat(above + " ", 10) + typed(1) + " yes " + typed(0),
     start + repeat(prompt, 10) + wrong(1) + prompt + win + over, ""},
    allWrongGuesses("out_of_range_between_wrong_guesses", " yes ", farAbove + " ", " yes", ""),
    {"plus_sign", number(2), "+" + typed(2) + "\n", start + win + over, "\n"},
    {"digits_stop_at_letter", number(2), typed(3) + "x\n" + typed(2) + "\n",
     start + wrong(1) + prompt + win + over, "\n"},
    // Zero must be in the range, and not the secret.
    {"hex_prefix_reads_zero", number(2), "0x" + typed(2) + "\n", start + wrong(1) + prompt + over, ""},
    {"leading_zeros", number(3), "000" + typed(3) + "\n", start + win + over, "\n"},
    {"any_whitespace_separates_tokens", number(1), "\t\v\f\r\n " + typed(0) + " \t yes\r\n" + typed(1),
     start + wrong(1) + prompt + win + over, ""},

    // End of input.
    {"end_of_input_at_first_guess", number(2), "", start + over, ""},
    {"whitespace_then_end_of_input", number(2), " \n\t ", start + over, ""},
    {"end_of_input_at_question", number(2), typed(1), start + wrong(1) + over, ""},
    {"end_of_input_at_later_guess", number(2), typed(1) + " yes\n", start + wrong(1) + prompt + over, ""},
    {"end_of_input_after_out_of_range", number(2), above, start + prompt + over, ""},

    // Tokens that are not numbers cost nothing.
    {"word_instead_of_guess", number(2), "abc\n" + typed(2) + "\n", start + prompt + win + over, "\n"},
    {"lone_plus_then_number_on_next_line", number(1), "+\n" + typed(1) + "\n", start + prompt + win + over,
     "\n"},
    {"lone_minus", number(1), "- " + typed(1), start + prompt + win + over, ""},
    {"two_signs_are_dropped_whole", number(1), "+-" + typed(1) + " " + typed(1), start + prompt + win + over,
     ""},
    {"spelled_number", number(3), "three " + typed(3), start + prompt + win + over, ""},
    {"bytes_that_are_not_ascii", number(0), "\xff\xfe\x80 \xc3\xa9 " + typed(0),
     start + prompt + prompt + win + over, ""},
    {"nul_byte", number(0), std::string("\0 ", 2) + typed(0), start + prompt + win + over, ""},
    {"word_never_uses_a_turn", number(0), "x y z w v " + typed(0),
     start + prompt + prompt + prompt + prompt + prompt + win + over, ""},
    {"word_at_end_of_input", number(0), "abc", start + prompt + over, ""},

    // Numbers beyond int, and those that wrap to a number of the range.
    {"too_large", number(2), "99999999999\n" + typed(2) + "\n", start + prompt + win + over, "\n"},
    {"too_small", number(2), "-99999999999\n" + typed(2) + "\n", start + prompt + win + over, "\n"},
    {"too_large_at_end_of_input", number(2), "99999999999", start + prompt + over, ""},
    {"int_max_plus_one", number(2), "2147483648 " + typed(2), start + prompt + win + over, ""},
    {"int_min_minus_one", number(2), "-2147483649 " + typed(2), start + prompt + win + over, ""},
    {"very_long_number", number(2), std::string(10000, '9') + " " + typed(2), start + prompt + win + over,
     ""},
    {"too_large_then_letters", number(2), "99999999999abc " + typed(2), start + prompt + prompt + win + over,
     ""},
    {"large_number_that_wraps_to_a_guess", number(2),
     std::to_string((1LL << 32) + number(2)) + " " + typed(2), start + prompt + win + over, ""},
    {"number_that_wraps_64_bits_to_a_guess", number(2), twoTo64Plus(number(2)) + " " + typed(2),
     start + prompt + win + over, ""},
};

class GameTranscript : public ::testing::TestWithParam<GameCase> {};

TEST_P(GameTranscript, WritesExactDialogueAndLeavesRestUnread) {
  const GameCase& c = GetParam();
  const PlayedGame game = playScript(c.input, c.secret);

  EXPECT_EQ(game.output, c.expected) << "the dialogue that " << copyFile << " gives";
  EXPECT_EQ(game.unread, c.unread);
}

// Input that arrives a byte at a time splits every token across reads.
TEST_P(GameTranscript, IsTheSameWhenEveryTokenSpansReads) {
  const GameCase& c = GetParam();
  const PlayedGame game = playScript(c.input, c.secret, /*inputBufferSize=*/1);

  EXPECT_EQ(game.output, c.expected) << "the dialogue that " << copyFile << " gives";
  EXPECT_EQ(game.unread, c.unread);
}

INSTANTIATE_TEST_SUITE_P(Dialogue, GameTranscript, ::testing::ValuesIn(gameCases),
                         [](const auto& info) { return std::string(info.param.name); });

// Every answer but the exact word "no" lets the game go on.
struct Answer {
  const char* name;
  const char* word;
};

std::ostream& operator<<(std::ostream& out, const Answer& a) { return out << a.name; }

class AnswerThatGoesOn : public ::testing::TestWithParam<Answer> {};

TEST_P(AnswerThatGoesOn, AsksForAnotherGuess) {
  EXPECT_EQ(playScript(typed(0) + " " + GetParam().word + " " + typed(1), number(1)).output,
            start + wrong(1) + prompt + win + over)
      << "the dialogue that " << copyFile << " gives";
}

const std::vector<Answer> answersThatGoOn = {
    {"yes", "yes"}, {"capitalised_no", "No"}, {"upper_case_no", "NO"}, {"mixed_case_no", "nO"},
    {"n", "n"},     {"nope", "nope"},         {"maybe", "maybe"},      {"no_with_full_stop", "no."},
    {"non", "non"}, {"reversed_no", "on"},    {"a_number", "0"},       {"quoted_no", "\"no\""},
};

INSTANTIATE_TEST_SUITE_P(Answers, AnswerThatGoesOn, ::testing::ValuesIn(answersThatGoOn),
                         [](const auto& info) { return std::string(info.param.name); });

constexpr std::string_view endOfFile = "\x04";

// A terminal, whose input reports its end once for each Ctrl-D and then has
// more to give, as a player's terminal does.
class Terminal {
public:
  Terminal() {
    EXPECT_EQ(::openpty(&controller_, &player_, nullptr, nullptr, nullptr), 0);
    termios settings{};
    EXPECT_EQ(::tcgetattr(player_, &settings), 0);
    settings.c_lflag &= ~static_cast<tcflag_t>(ECHO);
    // Ctrl-D is the terminal's own end of file; set, not taken as read, since
    // qemu's sparc64 user mode reads the control characters from the wrong
    // places and would write them back so.
    settings.c_cc[VEOF] = static_cast<cc_t>(endOfFile[0]);
    EXPECT_EQ(::tcsetattr(player_, TCSANOW, &settings), 0);
  }
  Terminal(const Terminal&) = delete;
  Terminal& operator=(const Terminal&) = delete;
  ~Terminal() {
    ::close(player_);
    ::close(controller_);
  }

  void type(std::string_view keys) const {
    ASSERT_EQ(::write(controller_, keys.data(), keys.size()), static_cast<ssize_t>(keys.size()));
  }
  [[nodiscard]] int playerSide() const { return player_; }

private:
  int controller_ = -1;
  int player_ = -1;
};

struct EndCase {
  const char* name;
  std::string typed;
  std::string expected;
};

std::ostream& operator<<(std::ostream& out, const EndCase& c) { return out << c.name; }

class EndOfInputIsFinal : public ::testing::TestWithParam<EndCase> {};

// A game that asked again would wait for the player to end input once more.
TEST_P(EndOfInputIsFinal, EndsTheGameAtTheFirstEnd) {
  const Terminal terminal;
  // Ctrl-D after typed text hands over the text; a second one, or one on
  // an empty line, is the end of input.
  const std::string& typed = GetParam().typed;
  terminal.type(typed);
  terminal.type(endOfFile);
  if (!typed.empty()) {
    terminal.type(endOfFile);
  }
  std::string everyNumber = "yes";
  for (int n = lowestNumber; n <= highestNumber; ++n) {
    everyNumber += " " + std::to_string(n) + " yes";
  }
  terminal.type(everyNumber + "\n");
  const MemoryFile outputFile;
  std::array<char, 1024> inputStorage{};
  std::array<char, 1024> outputStorage{};
  guessing_game::OutputBuffer output(outputFile.descriptor(), outputStorage);
  guessing_game::InputBuffer input(terminal.playerSide(), inputStorage, output);

  guessing_game::play(input, output, lowestNumber);
  ASSERT_TRUE(output.flush());
  EXPECT_EQ(outputFile.contents(), GetParam().expected) << "the dialogue that " << copyFile << " gives";
}

const std::vector<EndCase> endCases = {
    {"before_any_guess", "", start + over},
    {"after_wrong_guess", typed(1), start + wrong(1) + over},
    {"after_out_of_range_number", above, start + prompt + over},
    {"after_word", "abc", start + prompt + over},
    {"after_answer", typed(1) + " yes", start + wrong(1) + prompt + over},
};

INSTANTIATE_TEST_SUITE_P(Input, EndOfInputIsFinal, ::testing::ValuesIn(endCases),
                         [](const auto& info) { return std::string(info.param.name); });

// The tests hold the game to its rules as their copy has them; a change to
// the game's alone is told where the copy is.
TEST(Rules, AreThoseOfTheTestsCopy) {
  EXPECT_EQ(guessing_game::lowestNumber, lowestNumber)
      << "the lowest number differs from lowest_number in " << copyFile;
  EXPECT_EQ(guessing_game::highestNumber, highestNumber)
      << "the highest number differs from highest_number in " << copyFile;
  EXPECT_EQ(guessing_game::allowedWrongGuesses, wrongGuesses)
      << "the wrong guesses allowed differ from wrong_guesses in " << copyFile;
}

} // namespace
