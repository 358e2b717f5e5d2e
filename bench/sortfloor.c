/* The floor for loading a node file: read every 512-byte record, keep its 37-byte name, sort
 * the names with qsort and strcmp. What korvent does on top (addresses, the second table, the
 * first screen) is its own cost. */
#include <stdio.h>
#include <stdlib.h>
#include <string.h>

enum { kRecord = 512, kName = 38 };

static int by_name(const void* a, const void* b) { return strcmp(a, b); }

int main(int argc, char** argv) {
  if (argc != 2) {
    return 2;
  }
  FILE* file = fopen(argv[1], "rb");
  if (file == NULL) {
    return 1;
  }
  size_t count = 0;
  size_t room = 1024;
  char(*names)[kName] = malloc(room * kName);
  char record[kRecord];
  while (names != NULL && fread(record, 1, kRecord, file) == kRecord) {
    if (count == room) {
      room *= 2;
      names = realloc(names, room * kName);
      if (names == NULL) {
        return 1;
      }
    }
    memcpy(names[count], record + 8, kName - 1);
    names[count][kName - 1] = '\0';
    ++count;
  }
  fclose(file);
  qsort(names, count, kName, by_name);
  printf("%zu %s\n", count, count > 0 ? names[0] : "");
  free(names);
  return 0;
}
