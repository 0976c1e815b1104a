#pragma once

#include <string>
#include <sys/types.h>

namespace vm_check {

// Starts /guessing-game on the given descriptors, in a session of its own as
// a shell starts a job; the caller closes its copies.
pid_t startGame(int input, int output, int errors);

// Its wait status once it exits; throws std::runtime_error if it does not
// within the deadline.
int waitForExit(pid_t pid);

// Everything left to read on a descriptor whose writers are gone.
std::string readAll(int fileDescriptor);

// Closes a descriptor unless it is already closed (negative), and marks it so.
void closeIfOpen(int& fileDescriptor);

} // namespace vm_check
