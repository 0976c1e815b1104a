#include "input_tokens.hpp"

#include <algorithm>
#include <cctype>
#include <climits>
#include <istream>

namespace guessing_game {
namespace {

using Traits = std::istream::traits_type;

bool isSpace(Traits::int_type c) { return c != Traits::eof() && std::isspace(c) != 0; }

bool isDigit(Traits::int_type c) { return c != Traits::eof() && std::isdigit(c) != 0; }

// End of input is made sticky on the stream: a terminal delivers Ctrl-D only
// once, and asking again would wait for the player a second time.
Traits::int_type noteEnd(std::istream& input, Traits::int_type c) {
  if (c == Traits::eof()) {
    input.setstate(std::ios_base::eofbit);
  }
  return c;
}

Traits::int_type skipWhitespace(std::istream& input) {
  std::streambuf& buffer = *input.rdbuf();
  Traits::int_type c = buffer.sgetc();
  while (isSpace(c)) {
    c = buffer.snextc();
  }
  return noteEnd(input, c);
}

void dropRestOfToken(std::istream& input, Traits::int_type c) {
  std::streambuf& buffer = *input.rdbuf();
  while (c != Traits::eof() && !isSpace(c)) {
    c = buffer.snextc();
  }
  noteEnd(input, c);
}

} // namespace

GuessToken readGuess(std::istream& input) {
  // The sentry flushes a tied output stream, if there is one, and fails
  // once input has ended.
  const std::istream::sentry ready(input, /*noskipws=*/true);
  if (!ready) {
    return {GuessKind::endOfInput, 0};
  }
  Traits::int_type c = skipWhitespace(input);
  if (c == Traits::eof()) {
    return {GuessKind::endOfInput, 0};
  }

  std::streambuf& buffer = *input.rdbuf();
  const bool negative = c == '-';
  if (c == '-' || c == '+') {
    c = buffer.snextc();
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
    c = buffer.snextc();
  }
  noteEnd(input, c);

  const long long value = negative ? -magnitude : magnitude;
  return {GuessKind::number, static_cast<int>(std::clamp<long long>(value, INT_MIN, INT_MAX))};
}

bool readWord(std::istream& input, std::string& word) {
  word.clear();
  const std::istream::sentry ready(input, /*noskipws=*/true);
  if (!ready) {
    return false;
  }
  Traits::int_type c = skipWhitespace(input);
  if (c == Traits::eof()) {
    return false;
  }
  std::streambuf& buffer = *input.rdbuf();
  while (c != Traits::eof() && !isSpace(c) && word.size() < maxKeptWordLength) {
    word.push_back(Traits::to_char_type(c));
    c = buffer.snextc();
  }
  dropRestOfToken(input, c);
  return true;
}

} // namespace guessing_game
