/* The floor for start-up: one 80x25 screen written at once, then a key ends it. */
#include <stdio.h>
#include <string.h>
#include <termios.h>
#include <unistd.h>

int main(void) {
  struct termios saved, raw;
  tcgetattr(0, &saved);
  raw = saved;
  raw.c_lflag &= ~(ICANON | ECHO);
  tcsetattr(0, TCSAFLUSH, &raw);
  static char screen[8192];
  size_t n = 0;
  n += (size_t)snprintf(screen + n, sizeof screen - n, "\x1b[1;37;44m\x1b[2J");
  for (int row = 1; row <= 25; ++row) {
    n += (size_t)snprintf(screen + n, sizeof screen - n, "\x1b[%d;1H", row);
    memset(screen + n, 'A' + row % 26, 80);
    n += 80;
  }
  write(1, screen, n);
  char key;
  read(0, &key, 1);
  tcsetattr(0, TCSANOW, &saved);
  return 0;
}
