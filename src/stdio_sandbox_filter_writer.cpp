// Run by the build: writes the sandbox's filter, built by libseccomp for the
// architecture it runs on, as the initialiser of a classic BPF program, and
// the names of the calls it allows there, one a line, for the tests.
// Building the filter when the game starts would cost half again what the
// rest of its start-up does.

#include <seccomp.h>

#include <linux/filter.h>

#include <array>
#include <cstdio>
#include <cstdlib>
#include <memory>

namespace {

// Every name a call may take on the architectures the game is built for;
// libseccomp skips a name that the architecture at hand does not have.
constexpr std::array allowedCalls = {
    SCMP_SYS(read),            // standard input
    SCMP_SYS(write),           // standard output and error
    SCMP_SYS(poll),            // waiting on a non-blocking console: poll on x86-64,
    SCMP_SYS(ppoll),           // ppoll where there is no poll, as on arm64
    SCMP_SYS(restart_syscall), // poll going on after the game was stopped and continued
    SCMP_SYS(brk),             // the heap shrinking as the buffers are freed at exit
    SCMP_SYS(exit_group),      // the end of every game
};

// Kernels before 4.14 lack the action that kills the whole process; this
// filter is for the kernel that runs the game, not the one that builds it.
constexpr unsigned int apiLevelWithKillProcess = 3;

struct FilterRelease {
  void operator()(scmp_filter_ctx filter) const { seccomp_release(filter); }
};

struct FileClose {
  void operator()(std::FILE* file) const { std::fclose(file); }
};

bool writeInitialiser(std::FILE* program, std::FILE* output) {
  std::rewind(program);
  sock_filter instruction{};
  while (std::fread(&instruction, sizeof instruction, 1, program) == 1) {
    std::fprintf(output, "{0x%04x, %u, %u, 0x%08x},\n", instruction.code, instruction.jt, instruction.jf,
                 instruction.k);
  }
  return std::ferror(program) == 0;
}

bool writeCallNames(std::FILE* output) {
  for (const int call : allowedCalls) {
    // libseccomp numbers the calls this architecture lacks below zero.
    if (call < 0) {
      continue;
    }
    const std::unique_ptr<char, decltype(&std::free)> name(
        seccomp_syscall_resolve_num_arch(SCMP_ARCH_NATIVE, call), &std::free);
    if (!name || std::fprintf(output, "%s\n", name.get()) < 0) {
      return false;
    }
  }
  return true;
}

} // namespace

int main(int argc, char** argv) {
  if (argc != 3) {
    std::fputs("usage: stdio_sandbox_filter_writer FILTER CALL-NAMES\n", stderr);
    return 2;
  }
  seccomp_api_set(apiLevelWithKillProcess);
  const std::unique_ptr<void, FilterRelease> filter(seccomp_init(SCMP_ACT_KILL_PROCESS));
  if (!filter) {
    std::fputs("stdio_sandbox_filter_writer: libseccomp cannot build a filter here\n", stderr);
    return 1;
  }
  // A call made through another architecture's interface is refused alike.
  seccomp_attr_set(filter.get(), SCMP_FLTATR_ACT_BADARCH, SCMP_ACT_KILL_PROCESS);
  for (const int call : allowedCalls) {
    if (seccomp_rule_add(filter.get(), SCMP_ACT_ALLOW, call, 0) != 0) {
      std::fprintf(stderr, "stdio_sandbox_filter_writer: cannot allow system call %d\n", call);
      return 1;
    }
  }
  const std::unique_ptr<std::FILE, FileClose> program(std::tmpfile());
  const std::unique_ptr<std::FILE, FileClose> output(std::fopen(argv[1], "w"));
  const std::unique_ptr<std::FILE, FileClose> names(std::fopen(argv[2], "w"));
  if (!program || !output || !names || seccomp_export_bpf(filter.get(), fileno(program.get())) != 0 ||
      !writeInitialiser(program.get(), output.get()) || std::fflush(output.get()) != 0 ||
      !writeCallNames(names.get()) || std::fflush(names.get()) != 0) {
    std::perror("stdio_sandbox_filter_writer");
    return 1;
  }
  return 0;
}
