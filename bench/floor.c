/* The floor for start-up: korvent's work at its best, in C. The locale's character set asked
 * for, as korvent must before it can draw; key mode; the node file, the screen picture and the
 * help text read as korvent reads them (one open, fstat and read each, the node file in 64 KiB
 * reads with 45 bytes kept of each record); the picture and the help text refused unless their
 * digests are the built-in ones (frame.h), as korvent must; then korvent's own first frame,
 * captured from it by the benchmark (frame.h), in one write; a key ends it. Built with
 * FILES_ONLY, it neither asks the locale nor checks a digest: the files read, the frame written. */
#include <fcntl.h>
#include <langinfo.h>
#include <locale.h>
#include <stdint.h>
#include <stdio.h>
#include <stdlib.h>
#include <string.h>
#include <sys/stat.h>
#include <termios.h>
#include <unistd.h>

#include "frame.h" /* kFrame, kFrameSize, kPictureDigest, kHelpDigest */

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

#ifndef FILES_ONLY
/* korvent's data-file digest, at its best: the Secure Hash Standard's steps with korvent's own
 * padding, byte order, shifts and chaining; whole blocks read where they are, only the padded
 * tail copied; the five words renamed from step to step instead of moved, five steps a round. */
#define STEP(a, b, c, d, e, f, k, w) \
  e += (a << 5) + (f) + (k) + (w);   \
  b <<= 30;
#define STAGE(from, F, k)                        \
  for (int t = from; t < from + 20; t += 5) {    \
    STEP(a, b, c, d, e, F(b, c, d), k, w[t])     \
    STEP(e, a, b, c, d, F(a, b, c), k, w[t + 1]) \
    STEP(d, e, a, b, c, F(e, a, b), k, w[t + 2]) \
    STEP(c, d, e, a, b, F(d, e, a), k, w[t + 3]) \
    STEP(b, c, d, e, a, F(c, d, e), k, w[t + 4]) \
  }
#define CHOOSE(b, c, d) (((b) & (c)) | (~(b) & (d)))
#define PARITY(b, c, d) ((b) ^ (c) ^ (d))
#define MAJORITY(b, c, d) ((((c) | (d)) & (b)) | ((c) & (d)))

static void digest(const unsigned char* bytes, size_t length, char text[41]) {
  size_t r = (length - 1) % 64;
  size_t blocks = (length - 1) / 64 + 1 + (r > 55);
  size_t whole = length / 64 < blocks - 1 ? length / 64 : blocks - 1;
  unsigned char tail[128] = {0};
  memcpy(tail, bytes + whole * 64, length - whole * 64);
  unsigned char* last = tail + (blocks - 1 - whole) * 64;
  for (int k = 0; k < 4; ++k) {
    last[56 + k] = (unsigned char)((uint32_t)length >> (8 * k));
  }
  tail[(blocks - 1 - whole) * 64 + r] = 0x80;
  uint32_t h[5] = {0x67452301U, 0xEFCDAB89U, 0x98BADCFEU, 0x10325476U, 0xC3D2E1F0U};
  for (size_t i = 0; i < blocks; ++i) {
    const unsigned char* p = i < whole ? bytes + i * 64 : tail + (i - whole) * 64;
    uint32_t w[80];
    for (int j = 0; j < 16; ++j) {
      w[j] = (uint32_t)p[4 * j] | (uint32_t)p[4 * j + 1] << 8 | (uint32_t)p[4 * j + 2] << 16 |
             (uint32_t)p[4 * j + 3] << 24;
    }
    for (int t = 16; t < 80; ++t) {
      w[t] = w[t - 3] ^ w[t - 8] ^ w[t - 14] ^ w[t - 16];
    }
    uint32_t a = h[0], b = h[1], c = h[2], d = h[3], e = h[4];
    STAGE(0, CHOOSE, 0x5A827999U)
    STAGE(20, PARITY, 0x6ED9EBA1U)
    STAGE(40, MAJORITY, 0x8F1BBCDCU)
    STAGE(60, PARITY, 0xCA62C1D6U)
    for (int k = 0; k < 5; ++k) {
      h[k] += a;
    }
  }
  snprintf(text, 41, "%x%x%x%x%x", h[0], h[1], h[2], h[3], h[4]);
}

static void check(const char* dir, const char* name, const char* expected) {
  size_t size = 0;
  unsigned char* bytes = (unsigned char*)read_whole(dir, name, &size);
  char text[41];
  digest(bytes, size, text);
  if (strcmp(text, expected) != 0) {
    exit(1);
  }
  free(bytes);
}

#endif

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
#ifndef FILES_ONLY
  setlocale(LC_CTYPE, "");
  if (nl_langinfo(CODESET)[0] == '\0') {
    return 1;
  }
#endif
  struct termios saved, raw;
  tcgetattr(0, &saved);
  raw = saved;
  raw.c_lflag &= ~(ICANON | ECHO | ISIG | IEXTEN);
  tcsetattr(0, TCSAFLUSH, &raw);
  const char* dir = getenv("DAVRO");
  read_nodes(dir);
#ifndef FILES_ONLY
  check(dir, "KORVENT.ANS", kPictureDigest);
  check(dir, "KORVENT.HLP", kHelpDigest);
#else
  size_t size = 0;
  free(read_whole(dir, "KORVENT.ANS", &size));
  free(read_whole(dir, "KORVENT.HLP", &size));
#endif
  write(1, kFrame, kFrameSize);
  char key;
  read(0, &key, 1);
  tcsetattr(0, TCSANOW, &saved);
  return 0;
}
