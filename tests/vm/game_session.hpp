#pragma once

#include <string>
#include <string_view>
#include <sys/types.h>

namespace vm_check {

enum class Transport { pipe, terminal };

// What the game left behind once it exited.
struct GameEnd {
  std::string rest;   // output after the last expected text
  int waitStatus = 0; // as waitpid reports it
  std::string errors; // standard error
};

// One run of the game played as a person plays it: over pipes or over a
// pseudo-terminal, typing only once the game waits. Every wait has a
// deadline; a failure throws std::runtime_error saying what went wrong.
class GameSession {
public:
  GameSession(Transport transport, bool nonBlocking);
  GameSession(const GameSession&) = delete;
  GameSession& operator=(const GameSession&) = delete;
  ~GameSession();

  // Waits for exactly `text`, as the game wrote it, and nothing else.
  void expect(std::string_view text);
  // Waits until the game sleeps, which it does only waiting for input.
  void waitUntilWaiting() const;
  // The Seccomp field of /proc/PID/status: 2 while a filter confines it.
  [[nodiscard]] int seccompMode() const;
  void type(std::string_view text) const;
  void endInput();
  GameEnd finish();

private:
  [[nodiscard]] std::string readSome(int timeoutMilliseconds);

  Transport transport_;
  pid_t pid_ = -1;
  int reader_ = -1;
  int writer_ = -1;
  int errors_ = -1;
  std::string pending_;
};

} // namespace vm_check
