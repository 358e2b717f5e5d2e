// The terminal's character set, from the locale: how a character korvent draws is written, and
// which code page 850 byte a typed byte stands for.
#pragma once

#include <array>
#include <cstddef>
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

  // How one character is written as exactly one cell.
  struct Glyph {
    std::array<char, 4> bytes{};
    std::size_t size = 0;
    bool dec = false;  // a character of the DEC special graphics set, which G0 must hold
    std::string_view view() const { return {bytes.data(), size}; }
  };

  // The glyph of ch. Bytes 0x80..0x9F (C1 controls) are written only to a code page 850
  // terminal; box drawing that the set lacks comes from the DEC special graphics set.
  Glyph glyph(char32_t ch) const;

  // The code page 850 byte (or -1 for none) of each byte 0x80..0xFF typed in this set; none
  // for code page 850 itself, and for UTF-8, whose bytes are no characters on their own.
  std::optional<std::array<int, 128>> typed_bytes() const {
    return kind_ == Kind::Other ? std::optional(typed_) : std::nullopt;
  }

 private:
  Kind kind_;
  std::unordered_map<char32_t, Glyph> glyphs_;  // Other: every character korvent can draw
  std::array<int, 128> typed_{};
};
