/*
 * Checks that drawSecret depends on nothing but the second it is given, and that its results cover
 * the range whose limits transcript holds. Expected secrets come from the tables and helpers in
 * known_secrets. Failure messages name transcript::copyFile, to show which range was in force.
 */
#include "known_secrets.hpp"
#include "secret_draw.hpp"
#include "transcript.hpp"

#include <gtest/gtest.h>

#include <array>
#include <cstddef>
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
  EXPECT_EQ(guessing_game::drawSecret(GetParam().second), known_secrets::secretOf(GetParam().firstDraw))
      << "in the range of " << transcript::copyFile;
}

INSTANTIATE_TEST_SUITE_P(KnownSeconds, DrawSecretAt, ::testing::ValuesIn(known_secrets::draws),
                         [](const ::testing::TestParamInfo<Draw>& info) {
                           return std::string(info.param.name);
                         });

// The seconds the kernel test sets its clock to, one a secret.
TEST(SecondsOfEverySecret, DrawEachSecretOfTheCopysRange) {
  const auto seconds = known_secrets::secondsOfEverySecret();
  // Must pass before the loop, which would otherwise hand drawSecret a slot without a usable
  // second. Slot 0 belongs to lowestNumber, slot 1 to the number after it, and so on.
  ASSERT_EQ(known_secrets::missingSecrets(seconds), "");
  for (std::size_t index = 0; index < seconds.size(); ++index) {
    EXPECT_EQ(guessing_game::drawSecret(seconds.at(index)),
              transcript::lowestNumber + static_cast<int>(index))
        << "at " << seconds.at(index);
  }
}

TEST(SecondsOfEverySecret, NameTheCopyAndTheSecretThatHasNone) {
  auto seconds = known_secrets::secondsOfEverySecret();
  // The last slot belongs to highestNumber, so that is the number the message must name. The space
  // before it in the search keeps 10 from matching inside 110.
  seconds.back() = known_secrets::noSecond;
  const std::string why = known_secrets::missingSecrets(seconds);
  EXPECT_NE(
      why.find(" " + std::to_string(transcript::highestNumber) + " of the range of " + transcript::copyFile),
      std::string::npos)
      << why;
}

// A fixed start makes each run draw from the same thousand seconds, so the counts below cannot
// vary by chance.
constexpr std::time_t firstSecond = 1'700'000'000;
constexpr int seconds = 1000;

TEST(DrawSecret, GamesStartedInTheSameSecondShareTheirSecret) {
  for (std::time_t now = firstSecond; now < firstSecond + seconds; ++now) {
    const int first = guessing_game::drawSecret(now);
    std::rand(); // whatever else used the generator in between
    ASSERT_EQ(guessing_game::drawSecret(now), first) << "at " << now;
  }
}

TEST(DrawSecret, DrawsEachNumberOfTheCopysRange) {
  std::array<int, known_secrets::secretCount> draws{};
  for (std::time_t now = firstSecond; now < firstSecond + seconds; ++now) {
    const int secret = guessing_game::drawSecret(now);
    // Both limits are asserted before the subtraction below, where a secret under the range would
    // wrap to a huge index.
    ASSERT_GE(secret, transcript::lowestNumber) << "below the range of " << transcript::copyFile;
    ASSERT_LE(secret, transcript::highestNumber) << "above the range of " << transcript::copyFile;
    ++draws.at(static_cast<std::size_t>(secret - transcript::lowestNumber));
  }
  // The bound is half the even share, rounded down: with 100 secrets the share would be 10, the
  // bound 5, and a count of 6 would pass.
  for (const int count : draws) {
    EXPECT_GT(count, seconds / (2 * known_secrets::secretCount));
  }
}

} // namespace
