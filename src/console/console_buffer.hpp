#pragma once

#include <array>
#include <cstddef>
#include <memory>

namespace guessing_game {

// The bytes that a console stream buffer holds at a time. They live on the
// heap, where pages that are never written cost no memory; on the stack,
// stack-clash probing would touch every one of them.
using ConsoleBuffer = std::array<char, std::size_t{64} * 1024>;

inline std::unique_ptr<ConsoleBuffer> makeConsoleBuffer() {
  return std::make_unique_for_overwrite<ConsoleBuffer>();
}

} // namespace guessing_game
