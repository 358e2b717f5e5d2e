/* The floor for loading a node file: read the file in 64 KiB blocks, keep each record's 37-byte
 * name, sort the names with qsort and strcmp. What korvent does on top (addresses, the second
 * table, the first screen) is its own cost. */
#include <fcntl.h>
#include <stdio.h>
#include <stdlib.h>
#include <string.h>
#include <sys/stat.h>
#include <unistd.h>

enum { kRecord = 512, kName = 38, kBlock = kRecord * 128 };

static int by_name(const void* a, const void* b) { return strcmp(a, b); }

int main(int argc, char** argv) {
  if (argc != 2) {
    return 2;
  }
  int fd = open(argv[1], O_RDONLY | O_CLOEXEC);
  struct stat info;
  if (fd < 0 || fstat(fd, &info) != 0) {
    return 1;
  }
  size_t room = (size_t)info.st_size / kRecord;
  char(*names)[kName] = malloc((room + 1) * kName);
  static char block[kBlock];
  size_t count = 0;
  ssize_t got;
  while (names != NULL && (got = read(fd, block, kBlock)) > 0) {
    for (ssize_t at = 0; at + kRecord <= got && count < room; at += kRecord) {
      memcpy(names[count], block + at + 8, kName - 1);
      names[count][kName - 1] = '\0';
      ++count;
    }
  }
  close(fd);
  if (names == NULL) {
    return 1;
  }
  qsort(names, count, kName, by_name);
  printf("%zu %s\n", count, count > 0 ? names[0] : "");
  free(names);
  return 0;
}
