#pragma once

namespace guessing_game {

// Confines the process to what the game's console needs, so that a flaw in
// input handling can do nothing else: reading standard input, writing
// standard output and error, waiting on them, and exiting (the calls, by
// architecture, are the table in stdio_sandbox.cpp). A read or write on any
// other descriptor fails with EBADF; any other system call kills the process
// with SIGSYS. Returns false, leaving the process unconfined, where the
// kernel or an emulator refuses the filter.
bool enterStdioSandbox();

} // namespace guessing_game
