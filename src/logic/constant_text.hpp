#pragma once

#include <array>
#include <cstddef>
#include <string_view>

// Text assembled by the compiler, so that a message built from numbers costs
// no formatting at run time.
namespace guessing_game::constant_text {

// The characters of a text that has static storage, as an array.
template <const std::string_view& text> constexpr auto characters() {
  std::array<char, text.size()> copy{};
  for (std::size_t i = 0; i < copy.size(); ++i) {
    copy[i] = text[i];
  }
  return copy;
}

// The decimal digits of `number`, with a minus sign if it is negative.
template <int number> constexpr auto decimal() {
  constexpr std::size_t length = [] {
    std::size_t digits = number < 0 ? 2 : 1;
    for (int rest = number / 10; rest != 0; rest /= 10) {
      ++digits;
    }
    return digits;
  }();
  std::array<char, length> text{};
  int rest = number;
  for (std::size_t i = length; i-- > (number < 0 ? 1 : 0); rest /= 10) {
    const int digit = rest % 10;
    text[i] = static_cast<char>('0' + (digit < 0 ? -digit : digit));
  }
  if constexpr (number < 0) {
    text[0] = '-';
  }
  return text;
}

template <std::size_t... lengths> constexpr auto joined(const std::array<char, lengths>&... parts) {
  std::array<char, (lengths + ...)> text{};
  std::size_t next = 0;
  for (const std::string_view part : {std::string_view(parts.data(), parts.size())...}) {
    for (const char c : part) {
      text[next++] = c;
    }
  }
  return text;
}

template <std::size_t length> constexpr std::string_view view(const std::array<char, length>& text) {
  return {text.data(), text.size()};
}

} // namespace guessing_game::constant_text
