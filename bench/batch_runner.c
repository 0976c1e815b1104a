/* Runs a command COUNT times in turn, each with standard input from SCRIPT
   and standard output to /dev/null, and prints the seconds all of them took
   on standard output: fork, exec, the whole run and its exit. */
#include <fcntl.h>
#include <stdio.h>
#include <stdlib.h>
#include <sys/wait.h>
#include <time.h>
#include <unistd.h>

static double now(void) {
  struct timespec time;
  clock_gettime(CLOCK_MONOTONIC, &time);
  return (double)time.tv_sec + (double)time.tv_nsec / 1e9;
}

static int run_once(const char* script, char** command) {
  const pid_t child = fork();
  if (child < 0) {
    perror("fork");
    return 0;
  }
  if (child == 0) {
    const int input = open(script, O_RDONLY);
    const int output = open("/dev/null", O_WRONLY);
    if (input < 0 || output < 0 || dup2(input, STDIN_FILENO) < 0 || dup2(output, STDOUT_FILENO) < 0) {
      perror(script);
      _exit(127);
    }
    execv(command[0], command);
    perror(command[0]);
    _exit(127);
  }
  int status = 0;
  if (waitpid(child, &status, 0) != child || !WIFEXITED(status) || WEXITSTATUS(status) != 0) {
    fprintf(stderr, "%s did not exit with status 0\n", command[0]);
    return 0;
  }
  return 1;
}

int main(int argc, char** argv) {
  if (argc < 4) {
    fputs("usage: batch_runner COUNT SCRIPT COMMAND [ARGUMENT...]\n", stderr);
    return 2;
  }
  const long count = strtol(argv[1], NULL, 10);
  const double start = now();
  for (long run = 0; run < count; ++run) {
    if (!run_once(argv[2], argv + 3)) {
      return 1;
    }
  }
  printf("%.9f\n", now() - start);
  return 0;
}
