#pragma once

#include <linux/filter.h>
#include <span>

namespace guessing_game {

// The classic BPF program that enterStdioSandbox loads, for the tests to run
// on every call without loading it.
std::span<const sock_filter> stdioSandboxFilter();

} // namespace guessing_game
