/*
 * Folds one std::rand() result into the inclusive secret range: 7 % 4 + 0 gives 3.
 */
#include "secret_draw.hpp"

#include "game.hpp"

#include <cstdlib>

namespace guessing_game {

int drawSecret(std::time_t now) {
  std::srand(static_cast<unsigned>(now));
  return std::rand() % (highestNumber - lowestNumber + 1) + lowestNumber;
}

} // namespace guessing_game
