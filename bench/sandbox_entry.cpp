// Times entering the game's sandbox: loading its filter, each time in a
// fresh child, against loading the same filter without the load of the
// instruction pointer it starts with. Prints the median time of each, and the
// median of the ratios of pairs loaded one right after the other, in turns,
// which a machine busy with other work changes less than either median: the
// times fall around two values, far apart, and each median may take either.
// With --check=LIMIT, fails unless that ratio is at most LIMIT.
#include "stdio_sandbox_filter.hpp"

#include <algorithm>
#include <array>
#include <cerrno>
#include <charconv>
#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstring>
#include <ctime>
#include <linux/filter.h>
#include <linux/seccomp.h>
#include <optional>
#include <span>
#include <string_view>
#include <sys/prctl.h>
#include <sys/syscall.h>
#include <sys/utsname.h>
#include <sys/wait.h>
#include <unistd.h>
#include <vector>

namespace {

constexpr int skippedStatus = 77;
constexpr int defaultPairs = 1000;

bool loadsTheInstructionPointer(const sock_filter& instruction) {
  constexpr std::size_t first = offsetof(seccomp_data, instruction_pointer);
  return instruction.code == (BPF_LD | BPF_W | BPF_ABS) && instruction.k >= first &&
         instruction.k < first + sizeof(seccomp_data::instruction_pointer);
}

std::span<const sock_filter> withoutALeadingInstructionPointerLoad(std::span<const sock_filter> filter) {
  return !filter.empty() && loadsTheInstructionPointer(filter.front()) ? filter.subspan(1) : filter;
}

// The child reads the clock after loading the filter, through a system call
// where the clock has no vDSO, as in some virtual machines: the filter lets
// that call through first. The kernel's load-time emulation finds it always
// allowed, and goes on into the game's filter for every other call.
std::vector<sock_filter> timedFilter(std::span<const sock_filter> filter) {
  std::vector<sock_filter> timed{BPF_STMT(BPF_LD | BPF_W | BPF_ABS, offsetof(seccomp_data, nr))};
  for (const long clockCall : {
#ifdef SYS_clock_gettime64
           static_cast<long>(SYS_clock_gettime64),
#endif
           static_cast<long>(SYS_clock_gettime)}) {
    timed.push_back(BPF_JUMP(BPF_JMP | BPF_JEQ | BPF_K, static_cast<std::uint32_t>(clockCall), 0, 1));
    timed.push_back(BPF_STMT(BPF_RET | BPF_K, SECCOMP_RET_ALLOW));
  }
  timed.insert(timed.end(), filter.begin(), filter.end());
  return timed;
}

long nanosecondsBetween(const timespec& start, const timespec& end) {
  constexpr long nanosecondsASecond = 1'000'000'000;
  return (end.tv_sec - start.tv_sec) * nanosecondsASecond + (end.tv_nsec - start.tv_nsec);
}

// Loads `filter` in a child, timed there, and sends the nanoseconds it took,
// or the error as a negative number, through its standard output, which
// the filter lets it write.
[[noreturn]] void loadTimed(const std::vector<sock_filter>& filter, int report) {
  if (::dup2(report, STDOUT_FILENO) != STDOUT_FILENO || ::prctl(PR_SET_NO_NEW_PRIVS, 1, 0, 0, 0) != 0) {
    ::_exit(1);
  }
  sock_fprog program{static_cast<unsigned short>(filter.size()), const_cast<sock_filter*>(filter.data())};
  timespec start{};
  timespec end{};
  ::clock_gettime(CLOCK_MONOTONIC, &start);
  const long loaded = ::syscall(SYS_seccomp, SECCOMP_SET_MODE_FILTER, 0, &program);
  const long error = errno;
  ::clock_gettime(CLOCK_MONOTONIC, &end);
  const long nanoseconds = loaded == 0 ? nanosecondsBetween(start, end) : -error;
  ::_exit(::write(STDOUT_FILENO, &nanoseconds, sizeof nanoseconds) == sizeof nanoseconds ? 0 : 1);
}

// The nanoseconds loading `filter` took in a fresh child, or nothing if the
// child could not tell; a refused filter says why on standard error.
std::optional<long> nanosecondsToLoad(const std::vector<sock_filter>& filter) {
  std::array<int, 2> ends{};
  if (::pipe(ends.data()) != 0) {
    std::perror("pipe");
    return std::nullopt;
  }
  const pid_t child = ::fork();
  if (child == 0) {
    ::close(ends[0]);
    loadTimed(filter, ends[1]);
  }
  ::close(ends[1]);
  long nanoseconds = -1;
  const bool reported = child > 0 && ::read(ends[0], &nanoseconds, sizeof nanoseconds) == sizeof nanoseconds;
  ::close(ends[0]);
  int status = 0;
  const bool exited =
      child > 0 && ::waitpid(child, &status, 0) == child && WIFEXITED(status) && WEXITSTATUS(status) == 0;
  if (!reported || !exited) {
    std::fputs("a child could not load the filter and report its time\n", stderr);
    return std::nullopt;
  }
  if (nanoseconds < 0) {
    std::fprintf(stderr, "the kernel refuses the filter: %s\n",
                 std::strerror(static_cast<int>(-nanoseconds)));
    return std::nullopt;
  }
  return nanoseconds;
}

template <typename Value> Value median(std::vector<Value> values) {
  const auto middle = values.begin() + static_cast<std::ptrdiff_t>(values.size() / 2);
  std::nth_element(values.begin(), middle, values.end());
  return *middle;
}

// Since Linux 5.11 the kernel runs a new filter, as it loads it, on every
// call number, to find the calls it always allows.
bool kernelEmulatesFiltersAtLoad() {
  utsname system{};
  if (::uname(&system) != 0) {
    return false;
  }
  const std::string_view release(system.release);
  int major = 0;
  int minor = 0;
  const auto [afterMajor, majorError] = std::from_chars(release.begin(), release.end(), major);
  if (majorError == std::errc{} && afterMajor != release.end() && *afterMajor == '.') {
    std::from_chars(afterMajor + 1, release.end(), minor);
  }
  constexpr int firstMajor = 5;
  constexpr int firstMinor = 11;
  return major > firstMajor || (major == firstMajor && minor >= firstMinor);
}

struct Options {
  int pairs = defaultPairs;
  std::optional<double> limit;
};

std::optional<Options> parse(std::span<char*> arguments) {
  Options options;
  for (const std::string_view argument : arguments) {
    const std::string_view value = argument.substr(argument.find('=') + 1);
    if (argument.starts_with("--pairs=")) {
      const auto [end, error] = std::from_chars(value.begin(), value.end(), options.pairs);
      if (error != std::errc{} || end != value.end() || options.pairs < 1) {
        return std::nullopt;
      }
    } else if (argument.starts_with("--check=")) {
      double limit = 0;
      const auto [end, error] = std::from_chars(value.begin(), value.end(), limit);
      if (error != std::errc{} || end != value.end()) {
        return std::nullopt;
      }
      options.limit = limit;
    } else {
      return std::nullopt;
    }
  }
  return options;
}

} // namespace

int main(int argc, char** argv) {
  const std::optional<Options> options = parse(std::span(argv, static_cast<std::size_t>(argc)).subspan(1));
  if (!options) {
    std::fputs("usage: sandbox_entry [--pairs=N] [--check=LIMIT]\n", stderr);
    return 2;
  }
  if (options->limit && !kernelEmulatesFiltersAtLoad()) {
    std::puts("SKIPPED: this kernel, before Linux 5.11, does not emulate a filter as it loads it");
    return skippedStatus;
  }

  const std::span<const sock_filter> game = guessing_game::stdioSandboxFilter();
  const std::vector<sock_filter> asBuilt = timedFilter(game);
  const std::vector<sock_filter> withoutTheLoad = timedFilter(withoutALeadingInstructionPointerLoad(game));
  if (asBuilt.size() == withoutTheLoad.size()) {
    std::puts("the game's filter does not start with a load of the instruction pointer: both runs load it as "
              "built");
  }
  std::vector<long> asBuiltTimes;
  std::vector<long> withoutTheLoadTimes;
  std::vector<double> ratios;
  for (int pair = 0; pair < options->pairs; ++pair) {
    // Each first in every other pair, so that neither gains from its place.
    const bool asBuiltFirst = pair % 2 == 0;
    const std::optional<long> first = nanosecondsToLoad(asBuiltFirst ? asBuilt : withoutTheLoad);
    const std::optional<long> second = nanosecondsToLoad(asBuiltFirst ? withoutTheLoad : asBuilt);
    if (!first || !second) {
      return 1;
    }
    asBuiltTimes.push_back(asBuiltFirst ? *first : *second);
    withoutTheLoadTimes.push_back(asBuiltFirst ? *second : *first);
    ratios.push_back(static_cast<double>(asBuiltTimes.back()) /
                     static_cast<double>(withoutTheLoadTimes.back()));
  }
  const double ratio = median(ratios);
  std::printf("entering the sandbox, median of %d pairs: %.1f us as built, %.1f us without the "
              "instruction-pointer load; median ratio of a pair: %.2f\n",
              options->pairs, static_cast<double>(median(asBuiltTimes)) / 1e3,
              static_cast<double>(median(withoutTheLoadTimes)) / 1e3, ratio);
  if (options->limit && ratio > *options->limit) {
    std::printf("FAIL: the game's filter takes more than %.2f of the time the other takes to load\n",
                *options->limit);
    return 1;
  }
  return 0;
}
