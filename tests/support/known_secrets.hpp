#pragma once

// The C library's generator as the game seeds it (srand with the second, one
// rand()), and the secrets it gives by the range of the tests' copy of the
// dialogue: a table of first draws for seconds worth testing, found once with
// glibc, whose generator is the same on every architecture, and a search for
// a second that draws each secret.

#include "transcript.hpp"

#include <array>
#include <cstddef>
#include <cstdlib>
#include <ctime>
#include <string>
#include <string_view>

namespace known_secrets {

inline constexpr int secretCount = transcript::highestNumber - transcript::lowestNumber + 1;

// The secret of a second whose first rand() gives `firstDraw`.
constexpr int secretOf(int firstDraw) { return transcript::lowestNumber + firstDraw % secretCount; }

struct Draw {
  std::string_view name;
  std::time_t second;
  int firstDraw; // rand() after srand(second), whatever the range
};

// 2040-01-01, in seconds since the epoch.
inline constexpr std::time_t year2040 = 2'208'988'800;

// A second past 2038 does not fit a 32-bit time_t, so this table does not
// build where time_t is 32-bit: there time() fails from 2038 and every game
// would draw alike.
inline constexpr auto draws = std::to_array<Draw>({
    {"Epoch", 0, 1'804'289'383},
    {"Year2023", 1'700'000'000, 280'491'303},
    {"Last32BitSecond", 2'147'483'647, 1'065'668'062},
    {"First64BitSecond", 2'147'483'648, 1'336'741'213},
    {"Year2040", year2040, 558'198'877},
    {"Year2040Plus12345s", year2040 + 12'345, 2'046'035'008},
    {"Year2040Plus12346s", year2040 + 12'346, 1'761'912'942},
    {"Year2040Plus12357s", year2040 + 12'357, 1'622'263'427},
    {"Year2106", 4'294'967'295, 254'925'627},
});

// Where the kernel test's search starts, past 2038, and how many seconds it
// tries: each secret is missing from so many with a chance far below one in
// a million for any range the game could have.
inline constexpr std::time_t firstSearchedSecond = year2040 + 12'345;
inline constexpr std::time_t searchedSeconds = std::time_t{200} * secretCount;
inline constexpr std::time_t noSecond = -1;

// The first second from `first` on, within `count` seconds, that draws each
// secret from the lowest up; noSecond for a secret that none of them draws.
inline std::array<std::time_t, secretCount> secondsOfEverySecret(std::time_t first = firstSearchedSecond,
                                                                 std::time_t count = searchedSeconds) {
  std::array<std::time_t, secretCount> seconds{};
  seconds.fill(noSecond);
  int found = 0;
  for (std::time_t second = first; second < first + count && found < secretCount; ++second) {
    std::srand(static_cast<unsigned>(second));
    std::time_t& slot =
        seconds.at(static_cast<std::size_t>(secretOf(std::rand()) - transcript::lowestNumber));
    if (slot == noSecond) {
      slot = second;
      ++found;
    }
  }
  return seconds;
}

// Why the seconds cannot serve, naming the copy whose range asks for a
// secret that none draws; empty where each secret has its second.
inline std::string missingSecrets(const std::array<std::time_t, secretCount>& seconds,
                                  std::time_t first = firstSearchedSecond,
                                  std::time_t count = searchedSeconds) {
  std::string missing;
  int missingCount = 0;
  for (int index = 0; index < secretCount; ++index) {
    if (seconds.at(static_cast<std::size_t>(index)) == noSecond) {
      missing += (missing.empty() ? "" : ", ") + std::to_string(transcript::lowestNumber + index);
      ++missingCount;
    }
  }
  if (missingCount == 0) {
    return missing;
  }
  return "no second from " + std::to_string(first) + " to " + std::to_string(first + count - 1) + " draws " +
         (missingCount == 1 ? "the secret " : "the secrets ") + missing + " of the range of " +
         transcript::copyFile;
}

} // namespace known_secrets
