#pragma once

#include <array>
#include <span>
#include <string>
#include <string_view>
#include <vector>

namespace vm_check {

// What the game shows at its start, before it waits for the first guess.
std::string opening();

// One turn: what the player types (and whether input ends after it), and
// exactly what the game must show in reply.
struct Step {
  std::string typed;
  bool endsInput = false;
  std::string shown;
};

// A way for a game to end, played for a known secret; `others` are the
// three wrong numbers.
struct Ending {
  std::string_view name;
  std::vector<Step> (*steps)(int secret, const std::array<int, 3>& others);
};

std::span<const Ending> endings();

} // namespace vm_check
