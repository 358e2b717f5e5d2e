// UTF-8, the one encoder and decoder of the program, the tools and the tests.
#pragma once

#include <cstddef>
#include <string>
#include <string_view>

namespace utf8 {

// Writes the UTF-8 encoding of ch (1 to 4 bytes) to out; returns its length.
std::size_t encode(char32_t ch, char* out);

// Appends the UTF-8 encoding of ch.
void append(std::string& out, char32_t ch);

struct Decoded {
  enum class Status { Ok, Incomplete, Malformed };
  Status status;
  char32_t ch;         // Ok: the character
  std::size_t length;  // Ok: its bytes; Incomplete: the bytes so far; Malformed: the bytes that
                       // belong to no character (at least 1)
};

// The character at the start of bytes (which must not be empty). Overlong forms, surrogates
// and values past U+10FFFF are malformed, the whole sequence of them.
Decoded decode(std::string_view bytes);

}  // namespace utf8
