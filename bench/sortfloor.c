/* The floor for putting a node file in order: korvent's work at its best, in C. The file read in
 * 64 KiB blocks with each record's 45 leading bytes kept (the address words and the name); the
 * nodes sorted by name (an inlined sort of a 16-byte name prefix and a 32-bit position, ties by
 * the whole name, then the address, then the position in the file), then the address index
 * (an inlined sort of the 64-bit address and the 32-bit position in name order). Prints the
 * count and the first node by name and by address.
 *
 * Built with MEMORY_FLOOR it keeps each name and a 32-bit index and nothing else: the least a
 * program that shows the nodes by name must hold. */
#include <fcntl.h>
#include <stdint.h>
#include <stdio.h>
#include <stdlib.h>
#include <string.h>
#include <sys/stat.h>
#include <unistd.h>

enum { kRecord = 512, kName = 37, kKept = 8 + kName, kBlock = kRecord * 128 };

/* An inlined sort: quicksort on the median of three, insertion sort below 16 elements, the
 * smaller side first so that the stack stays short. */
#define DEFINE_SORT(name, T, LESS)                                      \
  static void name(T* a, size_t n) {                                    \
    while (n > 16) {                                                    \
      T *lo = a, *mid = a + n / 2, *hi = a + n - 1, t;                  \
      if (LESS(mid, lo)) { t = *mid; *mid = *lo; *lo = t; }             \
      if (LESS(hi, mid)) { t = *hi; *hi = *mid; *mid = t; }             \
      if (LESS(mid, lo)) { t = *mid; *mid = *lo; *lo = t; }             \
      T pivot = *mid;                                                   \
      T *i = a, *j = a + n - 1;                                         \
      for (;;) {                                                        \
        while (LESS(i, &pivot)) ++i;                                    \
        while (LESS(&pivot, j)) --j;                                    \
        if (i >= j) break;                                              \
        t = *i; *i = *j; *j = t;                                        \
        ++i;                                                            \
        --j;                                                            \
      }                                                                 \
      size_t left = (size_t)(j - a) + 1;                                \
      if (left < n - left) {                                            \
        name(a, left);                                                  \
        a += left;                                                      \
        n -= left;                                                      \
      } else {                                                          \
        name(a + left, n - left);                                       \
        n = left;                                                       \
      }                                                                 \
    }                                                                   \
    for (size_t k = 1; k < n; ++k) {                                    \
      T v = a[k];                                                       \
      size_t m = k;                                                     \
      for (; m > 0 && LESS(&v, &a[m - 1]); --m) a[m] = a[m - 1];        \
      a[m] = v;                                                         \
    }                                                                   \
  }

#ifndef MEMORY_FLOOR

static char* kept;

struct by_name {
  uint64_t high, low; /* the name's first 16 bytes, first byte most significant, 0 past its end */
  uint32_t at;
};

struct by_address {
  uint64_t address;
  uint32_t node;
};

static uint64_t address_of(const char* record) {
  uint64_t address = 0;
  for (int word = 0; word < 4; ++word) {
    address = address << 16 | (uint64_t)(unsigned char)record[2 * word + 1] << 8 |
              (unsigned char)record[2 * word];
  }
  return address;
}

static int name_less(const struct by_name* a, const struct by_name* b) {
  if (a->high != b->high) return a->high < b->high;
  if (a->low != b->low) return a->low < b->low;
  const char* x = kept + (size_t)a->at * kKept;
  const char* y = kept + (size_t)b->at * kKept;
  int by = strncmp(x + 8, y + 8, kName);
  if (by != 0) return by < 0;
  uint64_t here = address_of(x), there = address_of(y);
  return here != there ? here < there : a->at < b->at;
}

static int address_less(const struct by_address* a, const struct by_address* b) {
  return a->address != b->address ? a->address < b->address : a->node < b->node;
}

DEFINE_SORT(sort_names, struct by_name, name_less)
DEFINE_SORT(sort_addresses, struct by_address, address_less)

static struct by_name prefix_of(const char* name, uint32_t at) {
  unsigned char bytes[16] = {0};
  for (int k = 0; k < 16 && name[k] != '\0'; ++k) bytes[k] = (unsigned char)name[k];
  struct by_name entry = {0, 0, at};
  for (int k = 0; k < 8; ++k) {
    entry.high = entry.high << 8 | bytes[k];
    entry.low = entry.low << 8 | bytes[8 + k];
  }
  return entry;
}

int main(int argc, char** argv) {
  if (argc != 2) return 2;
  int fd = open(argv[1], O_RDONLY | O_CLOEXEC);
  struct stat info;
  if (fd < 0 || fstat(fd, &info) != 0) return 1;
  size_t room = (size_t)info.st_size / kRecord;
  kept = malloc(room * kKept + 1);
  static char block[kBlock];
  size_t count = 0;
  ssize_t got;
  while (kept != NULL && (got = read(fd, block, kBlock)) > 0) {
    for (ssize_t at = 0; at + kRecord <= got && count < room; at += kRecord) {
      memcpy(kept + count++ * kKept, block + at, kKept);
    }
  }
  close(fd);
  struct by_name* names = malloc((count + 1) * sizeof *names);
  if (kept == NULL || names == NULL) return 1;
  for (size_t i = 0; i < count; ++i) names[i] = prefix_of(kept + i * kKept + 8, (uint32_t)i);
  sort_names(names, count);
  uint32_t* order = malloc((count + 1) * sizeof *order);
  if (order == NULL) return 1;
  for (size_t i = 0; i < count; ++i) order[i] = names[i].at;
  free(names);
  struct by_address* addresses = malloc((count + 1) * sizeof *addresses);
  if (addresses == NULL) return 1;
  for (size_t i = 0; i < count; ++i) {
    addresses[i].address = address_of(kept + (size_t)order[i] * kKept);
    addresses[i].node = (uint32_t)i;
  }
  sort_addresses(addresses, count);
  if (count > 0) {
    printf("%zu %.37s %llx\n", count, kept + (size_t)order[0] * kKept + 8,
           (unsigned long long)addresses[0].address);
  }
  free(addresses);
  free(order);
  free(kept);
  return 0;
}

#else

int main(int argc, char** argv) {
  if (argc != 2) return 2;
  int fd = open(argv[1], O_RDONLY | O_CLOEXEC);
  struct stat info;
  if (fd < 0 || fstat(fd, &info) != 0) return 1;
  size_t room = (size_t)info.st_size / kRecord;
  char(*names)[kName + 1] = malloc((room + 1) * (kName + 1));
  uint32_t* index = malloc((room + 1) * sizeof *index);
  static char block[kBlock];
  size_t count = 0;
  ssize_t got;
  while (names != NULL && index != NULL && (got = read(fd, block, kBlock)) > 0) {
    for (ssize_t at = 0; at + kRecord <= got && count < room; at += kRecord) {
      memcpy(names[count], block + at + 8, kName);
      names[count][kName] = '\0';
      index[count] = (uint32_t)count;
      ++count;
    }
  }
  close(fd);
  if (names == NULL || index == NULL) return 1;
  printf("%zu %s\n", count, count > 0 ? names[index[0]] : "");
  return 0;
}

#endif
