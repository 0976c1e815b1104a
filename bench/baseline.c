/* The same dialogue in plain C stdio, flushing before every read: the peer
   that the game's start-up and throughput are measured against. */
#include <stdio.h>
#include <stdlib.h>
#include <string.h>
#include <time.h>

int main(void) {
  srand((unsigned)time(NULL));
  const int secret = rand() % 4;
  int remainingGuesses = 3;
  char response[16] = "";

  printf("You have %d left\n", remainingGuesses);
  do {
    fputs("Guess a number between 0 and 3 (inclusive): ", stdout);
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
    if (guess < 0 || guess > 3) {
      continue;
    }
    if (guess == secret) {
      puts("you win!");
      break;
    }
    puts("Guess again");
    --remainingGuesses;
    printf("You have %d left\n", remainingGuesses);
    fputs("would you like to keep guessing? (yes or no) ", stdout);
    fflush(stdout);
    if (scanf("%15s", response) != 1) {
      break;
    }
  } while (remainingGuesses > 0 && strcmp(response, "no") != 0);
  puts("Game over!");
  return 0;
}
