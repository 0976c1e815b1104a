#pragma once

namespace vm_check {

struct UnitTestRun {
  bool passed = false;
  bool anySkipped = false;
};

// Runs /guessing_game_tests, copying what it prints to standard output.
UnitTestRun runUnitTests();

} // namespace vm_check
