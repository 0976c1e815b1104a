#pragma once

#include <ctime>

namespace guessing_game {

// Seeds the C library's generator with the given time in whole seconds and
// draws the secret from it, so that two games started in the same second
// share their secret.
int drawSecret(std::time_t now);

} // namespace guessing_game
