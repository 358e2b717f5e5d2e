/*
 * Turns small numbers into decimal text, and upcases and compares zero-terminated byte strings
 * without regard to the locale.
 */
#include "console/text.h"

#include <initializer_list>

namespace {
char ziel[8];
}

const char* itostr(int n) {
  char* p = ziel;
  bool written = false;
  // Zeros count once a digit is out: 305 skips 10000 and 1000, then gives 3, 0 and, after the
  // loop, 5.
  for (int div : {10000, 1000, 100, 10}) {
    if (n >= div || written) {
      *p++ = static_cast<char>('0' + n / div);
      n %= div;
      written = true;
    }
  }
  *p++ = static_cast<char>('0' + n);
  *p = '\0';
  return ziel;
}

void upstring(const char* src, char* dst) {
  do {
    char c = *src;
    *dst++ = (c >= 'a' && c <= 'z') ? static_cast<char>(c - 0x20) : c;
  } while (*src++ != '\0');
}

int compare_text(const char* a, const char* b) {
  const auto* x = reinterpret_cast<const unsigned char*>(a);
  const auto* y = reinterpret_cast<const unsigned char*>(b);
  while (*x != 0 && *x == *y) {
    ++x;
    ++y;
  }
  return static_cast<int>(*x) - static_cast<int>(*y);
}
