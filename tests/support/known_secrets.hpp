#pragma once

// Secrets the game must draw when it starts within given seconds, as the C
// library's generator gives them (srand seeded with the second, the first
// rand() modulo four): found once with glibc's srand and rand, whose
// generator is the same on every architecture.

#include <array>
#include <ctime>
#include <string_view>

namespace known_secrets {

struct Draw {
  std::string_view name;
  std::time_t second;
  int secret;
};

// A second past 2038 does not fit a 32-bit time_t, so this table does not
// build where time_t is 32-bit: there time() fails from 2038 and every game
// would draw alike.
inline constexpr auto draws = std::to_array<Draw>({
    {"Epoch", 0, 3},
    {"Year2023", 1'700'000'000, 3},
    {"Last32BitSecond", 2'147'483'647, 2},
    {"First64BitSecond", 2'147'483'648, 1},
    {"Year2040", 2'208'988'800, 1},
    {"Year2040Plus12345s", 2'208'988'800 + 12'345, 0},
    {"Year2040Plus12346s", 2'208'988'800 + 12'346, 2},
    {"Year2040Plus12357s", 2'208'988'800 + 12'357, 3},
    {"Year2106", 4'294'967'295, 3},
});

} // namespace known_secrets
