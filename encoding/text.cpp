/*
 * Formats integers as decimal text, and upcases and compares zero-terminated byte strings.
 */
#include "encoding/text.h"

#include <charconv>

namespace {
char ziel[12];  // room for any int, a sign and the zero
}

const char* itostr(int n) {
  // to_chars writes no zero byte, so one byte is held back for it: -2147483648 fills the other
  // eleven.
  std::to_chars_result end = std::to_chars(ziel, ziel + sizeof ziel - 1, n);
  *end.ptr = '\0';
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
