#include "game.hpp"

#include <benchmark/benchmark.h>

#include <sstream>
#include <streambuf>
#include <string>

namespace {

// Discards output but counts it, so that writing costs what a copy into a
// buffer costs and no more.
class CountingSink final : public std::streambuf {
public:
  std::size_t count = 0;

protected:
  int_type overflow(int_type c) override {
    ++count;
    return traits_type::not_eof(c);
  }
  std::streamsize xsputn(const char* /*text*/, std::streamsize n) override {
    count += static_cast<std::size_t>(n);
    return n;
  }
};

std::string repeatToken(const std::string& token, benchmark::IterationCount count) {
  std::string script;
  script.reserve(token.size() * static_cast<std::size_t>(count));
  for (benchmark::IterationCount i = 0; i < count; ++i) {
    script += token;
  }
  return script;
}

// One game on a script of N copies of a token that the game ignores, so that
// every token costs a prompt and a read, the game's hot path on scripted input.
void playScript(benchmark::State& state, const std::string& token) {
  const benchmark::IterationCount tokens = state.range(0);
  std::istringstream input(repeatToken(token, tokens));
  CountingSink sink;
  std::ostream output(&sink);

  for (auto _ : state) {
    input.clear();
    input.seekg(0);
    benchmark::DoNotOptimize(guessing_game::play(input, output, 0));
  }
  state.SetItemsProcessed(state.iterations() * tokens);
  state.SetBytesProcessed(state.iterations() * tokens * static_cast<std::int64_t>(token.size()));
  state.counters["output_bytes_per_game"] =
      static_cast<double>(sink.count) / static_cast<double>(state.iterations());
}

void outOfRangeNumbers(benchmark::State& state) { playScript(state, "5\n"); }
void wordsThatAreNotNumbers(benchmark::State& state) { playScript(state, "abc "); }
void numbersBeyondInt(benchmark::State& state) { playScript(state, "-99999999999\n"); }

BENCHMARK(outOfRangeNumbers)->RangeMultiplier(32)->Range(1 << 10, 1 << 20);
BENCHMARK(wordsThatAreNotNumbers)->RangeMultiplier(32)->Range(1 << 10, 1 << 20);
BENCHMARK(numbersBeyondInt)->RangeMultiplier(32)->Range(1 << 10, 1 << 20);

} // namespace

BENCHMARK_MAIN();
