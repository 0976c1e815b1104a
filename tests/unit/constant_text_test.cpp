/*
 * Checks that numbers and fixed strings become the right text at compile time, alone and joined;
 * each result is a constexpr object, which the tests then read through view.
 */
#include "constant_text.hpp"

#include <gtest/gtest.h>

#include <climits>
#include <string_view>

namespace {

using guessing_game::constant_text::characters;
using guessing_game::constant_text::decimal;
using guessing_game::constant_text::joined;
using guessing_game::constant_text::view;

// Each text is built by the compiler: a fault in the helpers that the
// compiler accepts shows up here as a wrong text.
TEST(ConstantText, WritesNumbersInPlainDecimal) {
  constexpr auto zero = decimal<0>();
  constexpr auto three = decimal<3>();
  constexpr auto ten = decimal<10>();
  constexpr auto large = decimal<2'147'483'647>();
  EXPECT_EQ(view(zero), "0");
  EXPECT_EQ(view(three), "3");
  EXPECT_EQ(view(ten), "10");
  EXPECT_EQ(view(large), "2147483647");
}

TEST(ConstantText, WritesNegativeNumbersWithAMinusSign) {
  constexpr auto minusOne = decimal<-1>();
  constexpr auto minusForty = decimal<-40>();
  // INT_MIN has no positive counterpart in int, so a plain negation before taking digits would
  // overflow.
  constexpr auto lowest = decimal<INT_MIN>();
  EXPECT_EQ(view(minusOne), "-1");
  EXPECT_EQ(view(minusForty), "-40");
  EXPECT_EQ(view(lowest), "-2147483648");
}

// These stand at namespace scope because a template argument bound by reference needs static
// storage, which a plain local constexpr variable lacks.
constexpr std::string_view from = "from ";
constexpr std::string_view to = " to ";
// Default-constructed, so a part of no characters is joined too.
constexpr std::string_view nothing;

TEST(ConstantText, JoinsParts) {
  constexpr auto text =
      joined(characters<from>(), decimal<-2>(), characters<to>(), decimal<12>(), characters<nothing>());
  EXPECT_EQ(view(text), "from -2 to 12");
  // 5 + 2 + 4 + 2 + 0 characters, with no terminator counted.
  EXPECT_EQ(text.size(), 13U);
}

} // namespace
