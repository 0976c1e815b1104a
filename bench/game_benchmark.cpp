#include "game.hpp"
#include "input_buffer.hpp"
#include "output_buffer.hpp"
#include "transcript.hpp"

#include <benchmark/benchmark.h>

#include <array>
#include <cstddef>
#include <fcntl.h>
#include <string>
#include <sys/mman.h>
#include <unistd.h>

namespace {

std::string repeatToken(const std::string& token, benchmark::IterationCount count) {
  std::string script;
  script.reserve(token.size() * static_cast<std::size_t>(count));
  for (benchmark::IterationCount i = 0; i < count; ++i) {
    script += token;
  }
  return script;
}

// The game's buffers, as large as the game's own.
std::array<char, std::size_t{64} * 1024> inputStorage;
std::array<char, std::size_t{64} * 1024> outputStorage;

// One game on a script of N copies of a token that the game ignores, so that
// every token costs a prompt and a read, the game's hot path on scripted input.
// The script is read from a file in memory and the dialogue written to
// /dev/null, through the console's real reads and writes.
void playScript(benchmark::State& state, const std::string& token) {
  const benchmark::IterationCount tokens = state.range(0);
  const std::string script = repeatToken(token, tokens);
  const int scriptFile = ::memfd_create("script", MFD_CLOEXEC);
  const int discard = ::open("/dev/null", O_WRONLY | O_CLOEXEC);
  if (scriptFile < 0 || discard < 0 ||
      ::write(scriptFile, script.data(), script.size()) != static_cast<ssize_t>(script.size())) {
    state.SkipWithError("cannot set up the script and /dev/null");
    return;
  }

  for (auto _ : state) {
    ::lseek(scriptFile, 0, SEEK_SET);
    guessing_game::OutputBuffer output(discard, outputStorage);
    guessing_game::InputBuffer input(scriptFile, inputStorage, output);
    guessing_game::play(input, output, transcript::lowestNumber);
    benchmark::DoNotOptimize(output.flush());
  }
  state.SetItemsProcessed(state.iterations() * tokens);
  state.SetBytesProcessed(state.iterations() * tokens * static_cast<std::int64_t>(token.size()));
  ::close(discard);
  ::close(scriptFile);
}

void outOfRangeNumbers(benchmark::State& state) {
  playScript(state, std::to_string(transcript::aboveRange) + "\n");
}
void wordsThatAreNotNumbers(benchmark::State& state) { playScript(state, "abc "); }
void numbersBeyondInt(benchmark::State& state) { playScript(state, "-99999999999\n"); }

BENCHMARK(outOfRangeNumbers)->RangeMultiplier(32)->Range(1 << 10, 1 << 20);
BENCHMARK(wordsThatAreNotNumbers)->RangeMultiplier(32)->Range(1 << 10, 1 << 20);
BENCHMARK(numbersBeyondInt)->RangeMultiplier(32)->Range(1 << 10, 1 << 20);

} // namespace

BENCHMARK_MAIN();
