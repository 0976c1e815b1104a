#include "known_secrets.hpp"
#include "secret_draw.hpp"

#include <gtest/gtest.h>

#include <array>
#include <cstdlib>
#include <ctime>
#include <ostream>
#include <string>

namespace known_secrets {

// GoogleTest finds it beside the type.
void PrintTo(const Draw& draw, std::ostream* output) { *output << draw.name << " (" << draw.second << ")"; }

} // namespace known_secrets

namespace {

using known_secrets::Draw;

class DrawSecretAt : public ::testing::TestWithParam<Draw> {};

TEST_P(DrawSecretAt, DrawsWhatTheCLibrarysGeneratorDrawsForTheSecond) {
  EXPECT_EQ(guessing_game::drawSecret(GetParam().second), GetParam().secret);
}

INSTANTIATE_TEST_SUITE_P(KnownSeconds, DrawSecretAt, ::testing::ValuesIn(known_secrets::draws),
                         [](const ::testing::TestParamInfo<Draw>& info) {
                           return std::string(info.param.name);
                         });

constexpr std::time_t firstSecond = 1'700'000'000;
constexpr int seconds = 1000;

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
    ASSERT_GE(secret, 0);
    ASSERT_LE(secret, 3);
    ++draws.at(static_cast<std::size_t>(secret));
  }
  for (const int count : draws) {
    EXPECT_GT(count, seconds / 8);
  }
}

} // namespace
