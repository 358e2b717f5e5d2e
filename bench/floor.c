/* The floor for start-up: korvent's work at its best, in C. Key mode; the node file, the screen
 * picture and the help text read as korvent reads them (one open, fstat and read each, the node
 * file in 64 KiB reads with 45 bytes kept of each record); then korvent's own first frame,
 * captured from it by the benchmark (frame.h), in one write; a key ends it. */
#include <fcntl.h>
#include <stdlib.h>
#include <string.h>
#include <sys/stat.h>
#include <termios.h>
#include <unistd.h>

#include "frame.h" /* kFrame, kFrameSize */

static char* read_whole(const char* dir, const char* name, size_t* size) {
  char path[4096];
  strcpy(path, dir);
  strcat(path, "/");
  strcat(path, name);
  int fd = open(path, O_RDONLY | O_NONBLOCK | O_CLOEXEC | O_NOCTTY);
  struct stat info;
  if (fd < 0 || fstat(fd, &info) != 0) {
    exit(1);
  }
  *size = (size_t)info.st_size;
  char* bytes = malloc(*size);
  if (bytes == NULL || read(fd, bytes, *size) != (ssize_t)*size) {
    exit(1);
  }
  close(fd);
  return bytes;
}

static void read_nodes(const char* dir) {
  char path[4096];
  strcpy(path, dir);
  strcat(path, "/DAVRO.ND");
  int fd = open(path, O_RDONLY | O_NONBLOCK | O_CLOEXEC | O_NOCTTY);
  struct stat info;
  if (fd < 0 || fstat(fd, &info) != 0) {
    exit(1);
  }
  enum { kRecord = 512, kKept = 45, kBlock = kRecord * 128 };
  char* kept = malloc((size_t)info.st_size / kRecord * kKept + 1);
  static char block[kBlock];
  size_t count = 0;
  ssize_t got;
  while ((got = read(fd, block, kBlock)) > 0) {
    for (ssize_t at = 0; at + kRecord <= got; at += kRecord) {
      memcpy(kept + count++ * kKept, block + at, kKept);
    }
  }
  close(fd);
  free(kept);
}

int main(void) {
  struct termios saved, raw;
  tcgetattr(0, &saved);
  raw = saved;
  raw.c_lflag &= ~(ICANON | ECHO | ISIG | IEXTEN);
  tcsetattr(0, TCSAFLUSH, &raw);
  const char* dir = getenv("DAVRO");
  size_t size = 0;
  read_nodes(dir);
  free(read_whole(dir, "KORVENT.ANS", &size));
  free(read_whole(dir, "KORVENT.HLP", &size));
  write(1, kFrame, kFrameSize);
  char key;
  read(0, &key, 1);
  tcsetattr(0, TCSANOW, &saved);
  return 0;
}
