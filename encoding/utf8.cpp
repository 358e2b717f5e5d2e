/*
 * Converts single characters to and from UTF-8, six bits per continuation byte. decode takes the
 * length from the lead byte, gathers the bits and checks the value last. It keeps no state, so
 * after an incomplete result the caller passes the bytes again from the lead.
 */
#include "encoding/utf8.h"

namespace utf8 {

std::size_t encode(char32_t ch, char* out) {
  auto byte = [](char32_t bits) { return static_cast<char>(bits); };
  if (ch < 0x80) {
    out[0] = byte(ch);
    return 1;
  }
  if (ch < 0x800) {
    out[0] = byte(0xC0 | (ch >> 6));
    out[1] = byte(0x80 | (ch & 0x3F));
    return 2;
  }
  if (ch < 0x10000) {
    out[0] = byte(0xE0 | (ch >> 12));
    out[1] = byte(0x80 | ((ch >> 6) & 0x3F));
    out[2] = byte(0x80 | (ch & 0x3F));
    return 3;
  }
  out[0] = byte(0xF0 | (ch >> 18));
  out[1] = byte(0x80 | ((ch >> 12) & 0x3F));
  out[2] = byte(0x80 | ((ch >> 6) & 0x3F));
  out[3] = byte(0x80 | (ch & 0x3F));
  return 4;
}

void append(std::string& out, char32_t ch) {
  char bytes[4];
  out.append(bytes, encode(ch, bytes));
}

Decoded decode(std::string_view bytes) {
  auto lead = static_cast<unsigned char>(bytes[0]);
  if (lead < 0x80) {
    return {Decoded::Status::Ok, lead, 1};
  }
  // C0 and C1 are left out because they could only begin overlong forms of ASCII.
  std::size_t length = lead >= 0xF0 ? 4 : lead >= 0xE0 ? 3 : lead >= 0xC2 ? 2 : 0;
  if (length == 0 || lead > 0xF4) {
    return {Decoded::Status::Malformed, 0, 1};
  }
  // The mask keeps the lead's own bits: 0x1F, 0x0F or 0x07 for two, three or four bytes.
  char32_t ch = lead & (0x3FU >> (length - 1));
  for (std::size_t k = 1; k < length; ++k) {
    if (k == bytes.size()) {
      return {Decoded::Status::Incomplete, 0, k};
    }
    auto next = static_cast<unsigned char>(bytes[k]);
    if ((next & 0xC0) != 0x80) {
      return {Decoded::Status::Malformed, 0, k};  // the byte that broke it starts anew
    }
    ch = (ch << 6) | (next & 0x3FU);
  }
  // Indexed by length: E0 80 80 yields 0, below 0x800, and is rejected as overlong.
  constexpr char32_t kShortest[] = {0, 0, 0x80, 0x800, 0x10000};
  if (ch < kShortest[length] || ch > 0x10FFFF || (ch >= 0xD800 && ch <= 0xDFFF)) {
    return {Decoded::Status::Malformed, 0, length};
  }
  return {Decoded::Status::Ok, ch, length};
}

}  // namespace utf8
