/*
 * Holds the scripted games: each entry turns a secret and the three wrong numbers into the steps
 * to type and the exact reply to each. The replies are put together from the transcript's texts,
 * so a change to the dialogue's copy reaches every script.
 */
#include "endings.hpp"

#include "transcript.hpp"

namespace vm_check {
namespace {

using transcript::over;
using transcript::prompt;
using transcript::wrong;

std::string guess(int number) { return std::to_string(number) + "\n"; }

const std::string win = transcript::win + over;

// The lambdas capture nothing, which lets them convert to the plain function pointer in Ending.
const std::array<Ending, 6> all{{
    {"win-at-once",
     [](int secret, const std::array<int, 3>&) {
       return std::vector<Step>{{guess(secret), false, win}};
     }},
    {"three-wrong-guesses",
     [](int, const std::array<int, 3>& others) {
       // The count falls 2, 1, 0, and the question still follows the last wrong guess; "yes" then
       // brings the closing text instead of another prompt.
       return std::vector<Step>{{guess(others[0]), false, wrong(2)}, {"yes\n", false, prompt},
                                {guess(others[1]), false, wrong(1)}, {"yes\n", false, prompt},
                                {guess(others[2]), false, wrong(0)}, {"yes\n", false, over}};
     }},
    {"no-ends-it",
     [](int, const std::array<int, 3>& others) {
       return std::vector<Step>{{guess(others[0]), false, wrong(2)}, {"no\n", false, over}};
     }},
    {"end-of-input-at-a-guess",
     [](int, const std::array<int, 3>&) {
       return std::vector<Step>{{"", true, over}};
     }},
    {"end-of-input-at-a-question",
     [](int, const std::array<int, 3>& others) {
       return std::vector<Step>{{guess(others[0]), false, wrong(2)}, {"", true, over}};
     }},
    {"ignored-numbers-then-win",
     [](int secret, const std::array<int, 3>&) {
       // Ignored input costs no turn: the reply is the bare prompt, without a count. The last
       // number is too large for a 32-bit int.
       return std::vector<Step>{{"7\n", false, prompt},
                                {"-1\n", false, prompt},
                                {"abc\n", false, prompt},
                                {"99999999999\n", false, prompt},
                                {guess(secret), false, win}};
     }},
}};

} // namespace

std::string opening() { return transcript::left(3) + prompt; }

std::span<const Ending> endings() { return all; }

} // namespace vm_check
