/* The least a game's start-up can cost: a static PIE that writes the first
   prompt, reads once and writes the last line, through the system calls
   alone, in the texts and rules of the tests' copy of the dialogue. */
#include "dialogue_copy.h"

#include <unistd.h>

#define DIGITS_OF(number) #number
#define DECIMAL(number) DIGITS_OF(number)

static void say(const char* text, size_t size) {
  if (write(STDOUT_FILENO, text, size) < 0) {
    _exit(1);
  }
}

int main(void) {
  static const char first[] =
      DIALOGUE_COUNT_OPENING DECIMAL(RULE_WRONG_GUESSES) DIALOGUE_COUNT_CLOSING DIALOGUE_PROMPT;
  static const char last[] = DIALOGUE_OVER;
  static char input[64 * 1024];
  say(first, sizeof first - 1);
  if (read(STDIN_FILENO, input, sizeof input) < 0) {
    return 1;
  }
  say(last, sizeof last - 1);
  return 0;
}
