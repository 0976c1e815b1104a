#include "game.hpp"

#include <cstdlib>
#include <ctime>
#include <iostream>

int main() {
  std::srand(static_cast<unsigned>(std::time(nullptr)));
  const int secret = std::rand() % (guessing_game::highestNumber + 1);
  const int status = guessing_game::play(std::cin, std::cout, secret);

  // A game that could not be shown must not look like one that was played.
  if (!std::cout.flush()) {
    std::cerr << "guessing-game: cannot write to standard output\n";
    return EXIT_FAILURE;
  }
  return status;
}
