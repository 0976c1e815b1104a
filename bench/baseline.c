/* The same dialogue in plain C stdio, flushing before every read: the peer
   that the game's start-up and throughput are measured against. Its texts
   and rules are the tests' copy of the dialogue. */
#include "dialogue_copy.h"

#include <stdio.h>
#include <stdlib.h>
#include <string.h>
#include <time.h>

int main(void) {
  srand((unsigned)time(NULL));
  const int secret = RULE_LOWEST_NUMBER + rand() % (RULE_HIGHEST_NUMBER - RULE_LOWEST_NUMBER + 1);
  int remainingGuesses = RULE_WRONG_GUESSES;
  char response[16] = "";

  printf("%s%d%s", DIALOGUE_COUNT_OPENING, remainingGuesses, DIALOGUE_COUNT_CLOSING);
  do {
    fputs(DIALOGUE_PROMPT, stdout);
    fflush(stdout);
    int guess;
    const int read = scanf("%d", &guess);
    if (read == EOF) {
      break;
    }
    if (read == 0) {
      if (scanf("%*s") == EOF) {
        break;
      }
      continue;
    }
    if (guess < RULE_LOWEST_NUMBER || guess > RULE_HIGHEST_NUMBER) {
      continue;
    }
    if (guess == secret) {
      fputs(DIALOGUE_WIN, stdout);
      break;
    }
    fputs(DIALOGUE_AGAIN, stdout);
    --remainingGuesses;
    printf("%s%d%s", DIALOGUE_COUNT_OPENING, remainingGuesses, DIALOGUE_COUNT_CLOSING);
    fputs(DIALOGUE_QUESTION, stdout);
    fflush(stdout);
    if (scanf("%15s", response) != 1) {
      break;
    }
  } while (remainingGuesses > 0 && strcmp(response, "no") != 0);
  fputs(DIALOGUE_OVER, stdout);
  return 0;
}
