// The terminal's character set, from the locale: how a character korvent draws is written, and
// which code page 850 byte a typed byte stands for.
#pragma once

#include <array>
#include <optional>
#include <string>
#include <string_view>
#include <unordered_map>

class Charset {
 public:
  enum class Kind { Utf8, Cp850, Other };

  // For a codeset as nl_langinfo(CODESET) names it ("UTF-8", "IBM850", "ANSI_X3.4-1968",
  // "ISO-8859-1", ...). Other sets are looked up once through iconv.
  explicit Charset(std::string_view codeset);

  Kind kind() const { return kind_; }

  // Appends ch as exactly one cell. Bytes 0x80..0x9F (C1 controls) are written only to a code
  // page 850 terminal. dec_graphics is the terminal's G0 state: box drawing that the set lacks
  // goes through the DEC special graphics set, switched on and off around it as needed.
  void append(std::string& out, char32_t ch, bool& dec_graphics) const;

  // The code page 850 byte (or -1 for none) of each byte 0x80..0xFF typed in this set; none
  // for code page 850 itself, and for UTF-8, whose bytes are no characters on their own.
  std::optional<std::array<int, 128>> typed_bytes() const {
    return kind_ == Kind::Other ? std::optional(typed_) : std::nullopt;
  }

  // Sequences that switch G0 to DEC special graphics and back to ASCII.
  static constexpr std::string_view kDecGraphicsOn = "\x1b(0";
  static constexpr std::string_view kDecGraphicsOff = "\x1b(B";

 private:
  struct Glyph {
    std::string bytes;
    bool dec = false;  // bytes is a DEC special graphics character
  };

  Kind kind_;
  std::unordered_map<char32_t, Glyph> glyphs_;  // Other: every character korvent can draw
  std::array<int, 128> typed_{};
};
