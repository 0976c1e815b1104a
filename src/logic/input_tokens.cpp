#include "input_tokens.hpp"

#include <algorithm>
#include <climits>

namespace guessing_game {
namespace {

constexpr int endOfInput = InputBuffer::endOfInput;

// The C locale's classes, which the game's input is read by whatever the
// environment's locale.
constexpr bool isSpace(int c) { return c == ' ' || (c >= '\t' && c <= '\r'); }
constexpr bool isDigit(int c) { return c >= '0' && c <= '9'; }

// Takes the byte that `input` just showed and shows the next.
int takeAndPeek(InputBuffer& input) {
  input.advance();
  return input.peek();
}

int skipWhitespace(InputBuffer& input) {
  int c = input.peek();
  while (isSpace(c)) {
    c = takeAndPeek(input);
  }
  return c;
}

void dropRestOfToken(InputBuffer& input, int c) {
  while (c != endOfInput && !isSpace(c)) {
    c = takeAndPeek(input);
  }
}

} // namespace

GuessToken readGuess(InputBuffer& input) {
  int c = skipWhitespace(input);
  if (c == endOfInput) {
    return {GuessKind::endOfInput, 0};
  }

  const bool negative = c == '-';
  if (c == '-' || c == '+') {
    c = takeAndPeek(input);
  }
  if (!isDigit(c)) {
    dropRestOfToken(input, c);
    return {GuessKind::notANumber, 0};
  }

  // One past INT_MAX is enough to saturate either way.
  constexpr long long limit = static_cast<long long>(INT_MAX) + 1;
  long long magnitude = 0;
  while (isDigit(c)) {
    magnitude = std::min(magnitude * 10 + (c - '0'), limit);
    c = takeAndPeek(input);
  }

  const long long value = negative ? -magnitude : magnitude;
  return {GuessKind::number, static_cast<int>(std::clamp<long long>(value, INT_MIN, INT_MAX))};
}

bool readWord(InputBuffer& input, Word& word) {
  word.clear();
  int c = skipWhitespace(input);
  if (c == endOfInput) {
    return false;
  }
  while (c != endOfInput && !isSpace(c)) {
    word.append(static_cast<char>(c));
    c = takeAndPeek(input);
  }
  return true;
}

} // namespace guessing_game
