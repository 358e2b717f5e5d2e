/*
 * Converts between code page 850 bytes, Unicode code points and UTF-8. One table of the upper 128
 * characters serves both directions: to_unicode indexes it and from_unicode searches it, while
 * bytes below 0x80 stand for themselves. The string functions build on these, and only the way
 * back from UTF-8 can fail.
 */
#include "console/cp850.h"

#include <array>

namespace cp850 {
namespace {

// Entry i belongs to byte 0x80 + i: byte 0x84 is entry 4, U+00E4.
constexpr std::array<char16_t, 128> kHigh = {
    0x00C7, 0x00FC, 0x00E9, 0x00E2, 0x00E4, 0x00E0, 0x00E5, 0x00E7,  //
    0x00EA, 0x00EB, 0x00E8, 0x00EF, 0x00EE, 0x00EC, 0x00C4, 0x00C5,  //
    0x00C9, 0x00E6, 0x00C6, 0x00F4, 0x00F6, 0x00F2, 0x00FB, 0x00F9,  //
    0x00FF, 0x00D6, 0x00DC, 0x00F8, 0x00A3, 0x00D8, 0x00D7, 0x0192,  //
    0x00E1, 0x00ED, 0x00F3, 0x00FA, 0x00F1, 0x00D1, 0x00AA, 0x00BA,  //
    0x00BF, 0x00AE, 0x00AC, 0x00BD, 0x00BC, 0x00A1, 0x00AB, 0x00BB,  //
    0x2591, 0x2592, 0x2593, 0x2502, 0x2524, 0x00C1, 0x00C2, 0x00C0,  //
    0x00A9, 0x2563, 0x2551, 0x2557, 0x255D, 0x00A2, 0x00A5, 0x2510,  //
    0x2514, 0x2534, 0x252C, 0x251C, 0x2500, 0x253C, 0x00E3, 0x00C3,  //
    0x255A, 0x2554, 0x2569, 0x2566, 0x2560, 0x2550, 0x256C, 0x00A4,  //
    0x00F0, 0x00D0, 0x00CA, 0x00CB, 0x00C8, 0x0131, 0x00CD, 0x00CE,  //
    0x00CF, 0x2518, 0x250C, 0x2588, 0x2584, 0x00A6, 0x00CC, 0x2580,  //
    0x00D3, 0x00DF, 0x00D4, 0x00D2, 0x00F5, 0x00D5, 0x00B5, 0x00FE,  //
    0x00DE, 0x00DA, 0x00DB, 0x00D9, 0x00FD, 0x00DD, 0x00AF, 0x00B4,  //
    0x00AD, 0x00B1, 0x2017, 0x00BE, 0x00B6, 0x00A7, 0x00F7, 0x00B8,  //
    0x00B0, 0x00A8, 0x00B7, 0x00B9, 0x00B3, 0x00B2, 0x25A0, 0x00A0,  //
};

// The PC console's pictures for the control bytes 0x00..0x1F.
constexpr std::array<char16_t, 32> kControl = {
    0x0020, 0x263A, 0x263B, 0x2665, 0x2666, 0x2663, 0x2660, 0x2022,  //
    0x25D8, 0x25CB, 0x25D9, 0x2642, 0x2640, 0x266A, 0x266B, 0x263C,  //
    0x25BA, 0x25C4, 0x2195, 0x203C, 0x00B6, 0x00A7, 0x25AC, 0x21A8,  //
    0x2191, 0x2193, 0x2192, 0x2190, 0x221F, 0x2194, 0x25B2, 0x25BC,  //
};

}  // namespace

char32_t to_unicode(unsigned char byte) {
  return byte < 0x80 ? char32_t{byte} : char32_t{kHigh[byte - 0x80U]};
}

// Searches the upper half only, so U+00E4 gives 0x84 but an ASCII letter gives -1. Callers must
// handle code points below 0x80 first, as from_utf8 does.
int from_unicode(char32_t ch) {
  for (unsigned i = 0; i < kHigh.size(); ++i) {
    if (kHigh[i] == ch) {
      return static_cast<int>(0x80U + i);
    }
  }
  return -1;
}

// The mask keeps the index inside the table for any byte, but 0x41 would then get the picture of
// 0x01, so only control bytes belong here. 0x7F is tested first because it would mask to 0x1F.
char32_t control_glyph(unsigned char byte) {
  return byte == 0x7F ? char32_t{0x2302} : char32_t{kControl[byte & 0x1FU]};
}

// The lead byte's marker tells the length, and each later byte carries six bits: U+2502 becomes E2
// 94 82.
void append_utf8(std::string& out, char32_t ch) {
  if (ch < 0x80) {
    out.push_back(static_cast<char>(ch));
  } else if (ch < 0x800) {
    out.push_back(static_cast<char>(0xC0 | (ch >> 6)));
    out.push_back(static_cast<char>(0x80 | (ch & 0x3F)));
  } else if (ch < 0x10000) {
    out.push_back(static_cast<char>(0xE0 | (ch >> 12)));
    out.push_back(static_cast<char>(0x80 | ((ch >> 6) & 0x3F)));
    out.push_back(static_cast<char>(0x80 | (ch & 0x3F)));
  } else {
    out.push_back(static_cast<char>(0xF0 | (ch >> 18)));
    out.push_back(static_cast<char>(0x80 | ((ch >> 12) & 0x3F)));
    out.push_back(static_cast<char>(0x80 | ((ch >> 6) & 0x3F)));
    out.push_back(static_cast<char>(0x80 | (ch & 0x3F)));
  }
}

std::string to_utf8(std::string_view bytes) {
  std::string out;
  // A lower bound only: bytes from 0x80 up grow to two or three.
  out.reserve(bytes.size());
  for (char c : bytes) {
    append_utf8(out, to_unicode(static_cast<unsigned char>(c)));
  }
  return out;
}

// Appends to out as it goes. On false, the characters converted before the bad one remain there,
// so the caller must not take out for a whole result.
bool from_utf8(std::string_view text, std::string& out) {
  for (std::size_t i = 0; i < text.size();) {
    auto lead = static_cast<unsigned char>(text[i]);
    if (lead < 0x80) {
      out.push_back(static_cast<char>(lead));
      ++i;
      continue;
    }
    // 0 marks bytes that cannot lead: continuation bytes, and 0xC0 and 0xC1, which could only
    // start overlong forms. Leads above 0xF4 would pass U+10FFFF and are refused below.
    std::size_t len = lead >= 0xF0 ? 4 : lead >= 0xE0 ? 3 : lead >= 0xC2 ? 2 : 0;
    if (len == 0 || lead > 0xF4 || i + len > text.size()) {
      return false;
    }
    // Drops the length marker: for E2 and length 3 the mask is 0x0F, which leaves 2, and 94 82
    // then complete 0x2502.
    char32_t ch = lead & (0x3FU >> (len - 1));
    for (std::size_t k = 1; k < len; ++k) {
      auto cont = static_cast<unsigned char>(text[i + k]);
      if ((cont & 0xC0) != 0x80) {
        return false;
      }
      ch = (ch << 6) | (cont & 0x3FU);
    }
    // The smallest code point that needs each length. E0 82 A9 decodes to 0xA9, which is below
    // 0x800, and is refused.
    constexpr char32_t kShortest[] = {0, 0, 0x80, 0x800, 0x10000};
    if (ch < kShortest[len]) {
      return false;  // overlong form
    }
    // Surrogates need no test of their own, as the table holds none.
    int byte = from_unicode(ch);
    if (byte < 0) {
      return false;
    }
    out.push_back(static_cast<char>(byte));
    i += len;
  }
  return true;
}

}  // namespace cp850
