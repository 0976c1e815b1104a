#pragma once

#include <string>

namespace vm_check {

// A game played on a console it cannot use, with what it wrote and its
// wait status.
struct UnattendedGame {
  std::string output;
  std::string errors;
  int waitStatus = 0;
};

// Standard input a directory, which cannot be read.
UnattendedGame playWithUnreadableInput();

// Standard output /dev/full, which cannot be written; input a script.
UnattendedGame playWithUnwritableOutput();

} // namespace vm_check
