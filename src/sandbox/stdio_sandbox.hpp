#pragma once

namespace guessing_game {

// Confines the process to what the game's console needs, so that a flaw in
// input handling can do nothing else: `read` of standard input; `write` and
// `writev` of standard output and error; `getpid`; `poll` (`ppoll` where the
// kernel has no `poll`) and `restart_syscall`; `rt_sigreturn` (and
// `sigreturn` where the interface has it); `exit` and `exit_group`. A read or
// write on any other descriptor fails with EBADF; any other system call kills
// the process with SIGSYS. Returns false, leaving the process unconfined,
// where the kernel or an emulator refuses the filter.
bool enterStdioSandbox();

} // namespace guessing_game
