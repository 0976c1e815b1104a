#include "secret_draw.hpp"

#include <gtest/gtest.h>

#include <array>
#include <cstdlib>
#include <ctime>

namespace {

// The draw the game promises: the C library's generator seeded with the
// time in whole seconds, and the remainder of its first number by four.
int drawnFromTheClock(std::time_t now) {
  std::srand(static_cast<unsigned>(now));
  return std::rand() % 4;
}

constexpr std::time_t firstSecond = 1'700'000'000;
constexpr int seconds = 1000;

TEST(DrawSecret, IsTheFirstNumberSeededWithTheSecondModuloFour) {
  for (std::time_t now = firstSecond; now < firstSecond + seconds; ++now) {
    ASSERT_EQ(guessing_game::drawSecret(now), drawnFromTheClock(now)) << "at " << now;
  }
}

TEST(DrawSecret, GamesStartedInTheSameSecondShareTheirSecret) {
  for (std::time_t now = firstSecond; now < firstSecond + seconds; ++now) {
    const int first = guessing_game::drawSecret(now);
    std::rand(); // whatever else used the generator in between
    ASSERT_EQ(guessing_game::drawSecret(now), first) << "at " << now;
  }
}

TEST(DrawSecret, DrawsEachOfZeroToThree) {
  std::array<int, 4> draws{};
  for (std::time_t now = firstSecond; now < firstSecond + seconds; ++now) {
    const int secret = guessing_game::drawSecret(now);
    // A fatal check, since the value indexes the array below.
    ASSERT_GE(secret, 0);
    ASSERT_LE(secret, 3);
    ++draws.at(static_cast<std::size_t>(secret));
  }
  for (const int count : draws) {
    // An even spread gives each number 250 of the 1000 draws; the bound is half that, 125.
    EXPECT_GT(count, seconds / 8);
  }
}

} // namespace
