#pragma once

#include <array>
#include <string_view>
#include <sys/syscall.h>

namespace guessing_game {

struct SystemCall {
  long number;
  std::string_view name;
};

// Everything the game calls once it is confined, by the numbers of the
// architecture it is compiled for.
inline constexpr auto stdioSandboxCalls = std::to_array<SystemCall>({
    {SYS_read, "read"},   // standard input
    {SYS_write, "write"}, // standard output and error
#ifdef SYS_poll
    {SYS_poll, "poll"}, // waiting on a non-blocking console
#else
    {SYS_ppoll, "ppoll"}, // the C library's poll where the kernel has no poll, as on arm64
#endif
    {SYS_restart_syscall, "restart_syscall"}, // poll going on after the game was stopped and continued
    {SYS_brk, "brk"},                         // the heap shrinking as the buffers are freed at exit
    {SYS_exit_group, "exit_group"},           // the end of every game
});

} // namespace guessing_game
