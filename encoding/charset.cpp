#include "encoding/charset.h"

#include <iconv.h>
#include <langinfo.h>

#include <algorithm>
#include <cerrno>
#include <cstdint>

#include "encoding/cp850.h"
#include "encoding/utf8.h"

namespace {

// What an ASCII terminal shows for code page 850's upper half, byte 0x80 first: the letter
// without its marks, a line for a line, and '?' where nothing comes close.
constexpr char kStandIn[128] = {
    'C', 'u', 'e', 'a', 'a', 'a', 'a', 'c', 'e', 'e', 'e', 'i', 'i', 'i', 'A', 'A',   // 80
    'E', '?', '?', 'o', 'o', 'o', 'u', 'u', 'y', 'O', 'U', 'o', '?', 'O', 'x', 'f',   // 90
    'a', 'i', 'o', 'u', 'n', 'N', 'a', 'o', '?', '?', '?', '?', '?', '!', '<', '>',   // A0
    '#', '#', '#', '|', '+', 'A', 'A', 'A', '?', '+', '|', '+', '+', 'c', 'Y', '+',   // B0
    '+', '+', '+', '+', '-', '+', 'a', 'A', '+', '+', '+', '+', '+', '=', '+', '?',   // C0
    'd', 'D', 'E', 'E', 'E', 'i', 'I', 'I', 'I', '+', '+', '#', '_', '|', 'I', '-',   // D0
    'O', 's', 'O', 'O', 'o', 'O', 'u', '?', '?', 'U', 'U', 'U', 'y', 'Y', '-', '\'',  // E0
    '-', '?', '_', '?', '?', '?', '?', ',', '?', '"', '.', '1', '3', '2', '#', ' ',   // F0
};

// Box drawing and shades in the DEC special graphics set; double lines become single ones.
char dec_graphic(char32_t ch) {
  switch (ch) {
    case U'─':
    case U'═': return 'q';
    case U'│':
    case U'║': return 'x';
    case U'┌':
    case U'╔': return 'l';
    case U'┐':
    case U'╗': return 'k';
    case U'└':
    case U'╚': return 'm';
    case U'┘':
    case U'╝': return 'j';
    case U'├':
    case U'╠': return 't';
    case U'┤':
    case U'╣': return 'u';
    case U'┬':
    case U'╦': return 'w';
    case U'┴':
    case U'╩': return 'v';
    case U'┼':
    case U'╬': return 'n';
    case U'░':
    case U'▒':
    case U'▓': return 'a';
    default: return 0;
  }
}

Charset::Glyph one_byte(char byte, bool dec) {
  Charset::Glyph glyph;
  glyph.bytes[0] = byte;
  glyph.size = 1;
  glyph.dec = dec;
  return glyph;
}

bool is_c1(unsigned char byte) { return byte >= 0x80 && byte <= 0x9F; }

// One character through iconv; empty when the set lacks it or needs more than one byte.
std::string convert_one(iconv_t to_set, char32_t ch) {
  char in_bytes[4];
  for (int k = 0; k < 4; ++k) {
    in_bytes[k] = static_cast<char>((ch >> (8 * k)) & 0xFF);
  }
  char out_bytes[16];
  char* in = in_bytes;
  char* out = out_bytes;
  std::size_t in_left = sizeof in_bytes;
  std::size_t out_left = sizeof out_bytes;
  iconv(to_set, nullptr, nullptr, nullptr, nullptr);
  if (iconv(to_set, &in, &in_left, &out, &out_left) == static_cast<std::size_t>(-1)) {
    return {};
  }
  std::size_t length = sizeof out_bytes - out_left;
  if (length != 1 || is_c1(static_cast<unsigned char>(out_bytes[0]))) {
    return {};
  }
  return std::string(out_bytes, 1);
}

// The character at the start of bytes in the set of from_set, by iconv with a fresh state.
struct Prefix {
  Charset::Typed::Status status;
  char32_t ch;
  std::size_t length;
};

Prefix decode_prefix(iconv_t from_set, std::string_view bytes) {
  constexpr std::size_t kLongest = 4;  // GB18030's four-byte characters are the longest
  using Status = Charset::Typed::Status;
  for (std::size_t n = 1; n <= std::min(bytes.size(), kLongest); ++n) {
    std::string in_bytes(bytes.substr(0, n));
    unsigned char out_bytes[8] = {};
    char* in = in_bytes.data();
    char* out = reinterpret_cast<char*>(out_bytes);
    std::size_t in_left = n;
    std::size_t out_left = sizeof out_bytes;
    iconv(from_set, nullptr, nullptr, nullptr, nullptr);
    if (iconv(from_set, &in, &in_left, &out, &out_left) != static_cast<std::size_t>(-1)) {
      if (sizeof out_bytes - out_left != 4) {
        return {Status::Malformed, 0, n};
      }
      char32_t ch = char32_t{out_bytes[0]} | char32_t{out_bytes[1]} << 8 |
                    char32_t{out_bytes[2]} << 16 | char32_t{out_bytes[3]} << 24;
      return {Status::Ok, ch, n};
    }
    if (errno != EINVAL) {
      return {Status::Malformed, 0, 1};
    }
  }
  return {bytes.size() < kLongest ? Status::Incomplete : Status::Malformed, 0, 1};
}

// How German writes its own letters where they cannot be had.
std::string_view spelt_out(char32_t ch) {
  switch (ch) {
    case U'ä': return "ae";
    case U'ö': return "oe";
    case U'ü': return "ue";
    case U'Ä': return "Ae";
    case U'Ö': return "Oe";
    case U'Ü': return "Ue";
    case U'ß': return "ss";
    default: return {};
  }
}

int cp850_of(char32_t ch) { return ch < 0x80 ? static_cast<int>(ch) : cp850::from_unicode(ch); }

}  // namespace

Charset::Charset(std::string_view codeset, Lines lines) {
  typed_.fill(-1);
  if (codeset == "UTF-8") {
    kind_ = Kind::Utf8;
    return;
  }
  if (codeset == "IBM850" || codeset == "CP850") {
    kind_ = Kind::Cp850;
    return;
  }
  kind_ = Kind::Other;
  std::string name(codeset);
  // iconv_open says no with (iconv_t)-1.
  auto opened = [](iconv_t cd) { return reinterpret_cast<std::intptr_t>(cd) != -1; };
  iconv_t to_set = iconv_open(name.c_str(), "UTF-32LE");
  bool can_write = opened(to_set);
  iconv_t from_set = iconv_open("UTF-32LE", name.c_str());
  bool can_read = opened(from_set);
  // Every character korvent can draw: code page 850's upper half and the control pictures.
  auto add = [&](char32_t ch, char stand_in) {
    if (ch < 0x80) {
      return;  // ASCII is written as it is
    }
    std::string bytes = can_write ? convert_one(to_set, ch) : "";
    if (!bytes.empty()) {
      glyphs_[ch] = one_byte(bytes[0], false);
    } else if (char dec = lines == Lines::Any ? dec_graphic(ch) : '\0'; dec != 0) {
      glyphs_[ch] = one_byte(dec, true);
    } else {
      glyphs_[ch] = one_byte(stand_in, false);
    }
  };
  for (int byte = 0x80; byte <= 0xFF; ++byte) {
    add(cp850::to_unicode(static_cast<unsigned char>(byte)), kStandIn[byte - 0x80]);
  }
  for (int byte = 0x00; byte < 0x20; ++byte) {
    add(cp850::control_glyph(static_cast<unsigned char>(byte)), '?');
  }
  add(cp850::control_glyph(0x7F), '?');
  if (can_read) {
    bool multibyte = false;
    for (int byte = 0x80; byte <= 0xFF; ++byte) {
      char one = static_cast<char>(byte);
      Prefix prefix = decode_prefix(from_set, std::string_view(&one, 1));
      multibyte = multibyte || prefix.status == Typed::Status::Incomplete;
      typed_[byte - 0x80] = prefix.status == Typed::Status::Ok ? cp850_of(prefix.ch) : -1;
      if (byte == 0x9B) {
        // CSI in ISO 8859; no character at all in ASCII, whose terminals send C1 the same way.
        c1_controls_ = prefix.status != Typed::Status::Ok || prefix.ch == 0x9B;
      }
    }
    if (multibyte) {
      c1_controls_ = false;  // 0x80..0x9F lead characters there
      multibyte_ = std::shared_ptr<void>(from_set, [](void* cd) { iconv_close(cd); });
    } else {
      iconv_close(from_set);
    }
  }
  if (can_write) {
    iconv_close(to_set);
  }
}

Charset::Typed Charset::typed(std::string_view bytes) const {
  auto byte = static_cast<unsigned char>(bytes[0]);
  switch (kind_) {
    case Kind::Cp850: return {Typed::Status::Ok, byte, 1};
    case Kind::Utf8: return {};
    case Kind::Other: break;
  }
  if (!multibyte_) {
    return {Typed::Status::Ok, typed_[byte - 0x80U], 1};
  }
  Prefix prefix = decode_prefix(static_cast<iconv_t>(multibyte_.get()), bytes);
  return {prefix.status, prefix.status == Typed::Status::Ok ? cp850_of(prefix.ch) : -1,
          prefix.length};
}

Charset::Glyph Charset::glyph(char32_t ch) const {
  switch (kind_) {
    case Kind::Utf8: {
      Glyph glyph;
      glyph.size = utf8::encode(ch, glyph.bytes.data());
      return glyph;
    }
    case Kind::Cp850: {
      int byte = ch < 0x80 ? static_cast<int>(ch) : cp850::from_unicode(ch);
      return one_byte(byte < 0 ? '?' : static_cast<char>(byte), false);
    }
    case Kind::Other: break;
  }
  if (ch < 0x80) {
    return one_byte(static_cast<char>(ch), false);
  }
  auto found = glyphs_.find(ch);
  return found != glyphs_.end() ? found->second : one_byte('?', false);
}

std::string Charset::words(std::string_view utf8_text) const {
  if (kind_ == Kind::Utf8) {
    return std::string(utf8_text);
  }
  std::string written;
  while (!utf8_text.empty()) {
    utf8::Decoded decoded = utf8::decode(utf8_text);
    utf8_text.remove_prefix(decoded.length);
    if (decoded.status != utf8::Decoded::Status::Ok || decoded.ch < 0x80) {
      written += decoded.status == utf8::Decoded::Status::Ok ? static_cast<char>(decoded.ch) : '?';
      continue;
    }
    // A byte from the upper half is the set's own letter; anything else is a stand-in.
    Glyph glyph = this->glyph(decoded.ch);
    bool own = glyph.size == 1 && !glyph.dec && static_cast<unsigned char>(glyph.bytes[0]) >= 0x80;
    if (std::string_view spelt = spelt_out(decoded.ch); !own && !spelt.empty()) {
      written += spelt;
    } else {
      written += glyph.dec ? std::string_view("?") : glyph.view();
    }
  }
  return written;
}

std::string locale_words(std::string_view utf8_text) {
  const char* codeset = nl_langinfo(CODESET);
  return Charset(codeset != nullptr ? codeset : "ANSI_X3.4-1968").words(utf8_text);
}
