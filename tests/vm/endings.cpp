#include "endings.hpp"

namespace vm_check {
namespace {

constexpr std::string_view prompt = "Guess a number between 0 and 3 (inclusive): ";
constexpr std::string_view question = "would you like to keep guessing? (yes or no) ";
constexpr std::string_view over = "Game over!\n";

// Appended rather than added to a literal, where g++ 12 sees overlapping
// copies that are not there (-Wrestrict).
std::string left(int count) {
  return std::string("You have ").append(std::to_string(count)).append(" left\n");
}

std::string wrong(int count) { return std::string("Guess again\n").append(left(count)).append(question); }

std::string guess(int number) { return std::to_string(number) + "\n"; }

constexpr std::string_view win = "you win!\nGame over!\n";

const std::array<Ending, 6> all{{
    {"win-at-once",
     [](int secret, const std::array<int, 3>&) {
       return std::vector<Step>{{guess(secret), false, std::string(win)}};
     }},
    {"three-wrong-guesses",
     [](int, const std::array<int, 3>& others) {
       return std::vector<Step>{{guess(others[0]), false, wrong(2)}, {"yes\n", false, std::string(prompt)},
                                {guess(others[1]), false, wrong(1)}, {"yes\n", false, std::string(prompt)},
                                {guess(others[2]), false, wrong(0)}, {"yes\n", false, std::string(over)}};
     }},
    {"no-ends-it",
     [](int, const std::array<int, 3>& others) {
       return std::vector<Step>{{guess(others[0]), false, wrong(2)}, {"no\n", false, std::string(over)}};
     }},
    {"end-of-input-at-a-guess",
     [](int, const std::array<int, 3>&) {
       return std::vector<Step>{{"", true, std::string(over)}};
     }},
    {"end-of-input-at-a-question",
     [](int, const std::array<int, 3>& others) {
       return std::vector<Step>{{guess(others[0]), false, wrong(2)}, {"", true, std::string(over)}};
     }},
    {"ignored-numbers-then-win",
     [](int secret, const std::array<int, 3>&) {
       return std::vector<Step>{{"7\n", false, std::string(prompt)},
                                {"-1\n", false, std::string(prompt)},
                                {"abc\n", false, std::string(prompt)},
                                {"99999999999\n", false, std::string(prompt)},
                                {guess(secret), false, std::string(win)}};
     }},
}};

} // namespace

std::string opening() { return left(3) + std::string(prompt); }

std::span<const Ending> endings() { return all; }

} // namespace vm_check
