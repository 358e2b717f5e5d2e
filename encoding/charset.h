// The terminal's character set, from the locale: how a character korvent draws is written, and
// which code page 850 byte a typed byte stands for.
#pragma once

#include <array>
#include <cstddef>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <unordered_map>

class Charset {
 public:
  enum class Kind { Utf8, Cp850, Other };
  // Box drawing that the set lacks: from the DEC special graphics set, or (where the terminal
  // would show its letters instead: the Linux console in its UTF-8 mode) ASCII stand-ins.
  enum class Lines { Any, NoDec };

  // For a codeset as nl_langinfo(CODESET) names it ("UTF-8", "IBM850", "ANSI_X3.4-1968",
  // "ISO-8859-1", ...). Other sets are looked up once through iconv.
  explicit Charset(std::string_view codeset, Lines lines = Lines::Any);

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

  // A character typed in this set that starts at the first byte of bytes (0x80 or above): its
  // code page 850 byte and its length. UTF-8 input is read by the key decoder itself.
  struct Typed {
    enum class Status { Ok, Incomplete, Malformed };
    Status status = Status::Malformed;
    int cp850 = -1;          // Ok: the code page 850 byte, -1 when code page 850 lacks it
    std::size_t length = 1;  // Ok and Malformed: the bytes it takes
  };
  Typed typed(std::string_view bytes) const;

  // korvent's own words (UTF-8 in the source) as this set writes them: real umlauts where it
  // has them, else spelt as German is without them (ae, oe, ue, ss), and other letters without
  // their marks.
  std::string words(std::string_view utf8_text) const;

  // Bytes 0x80..0x9F are C1 controls in this set (a single-byte set such as ISO 8859, or
  // ASCII): 0x9B is CSI, 0x9C is ST.
  bool c1_controls() const { return c1_controls_; }

 private:
  Kind kind_;
  std::unordered_map<char32_t, Glyph> glyphs_;  // Other: every character korvent can draw
  std::array<int, 128> typed_{};     // Other, single-byte: each byte's code page 850 byte
  std::shared_ptr<void> multibyte_;  // Other, multibyte: the open decoder from the set
  bool c1_controls_ = false;
};

// Charset::words in the character set of the locale in force (setlocale must have run).
std::string locale_words(std::string_view utf8_text);
