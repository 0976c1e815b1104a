#pragma once

namespace guessing_game {

// Confines the process to reading, writing, waiting with poll and exiting,
// so that a flaw in input handling can do nothing else: any other system
// call kills the process with SIGSYS. Returns false, leaving the process
// unconfined, where the kernel or an emulator refuses the filter.
bool enterStdioSandbox();

} // namespace guessing_game
