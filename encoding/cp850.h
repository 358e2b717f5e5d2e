// Code page 850: the one table that maps the console's bytes to Unicode and back.
// Screen output, key input and the node tool all go through it.
#pragma once

#include <string>
#include <string_view>

namespace cp850 {

// Unicode character of a byte 0x80..0xFF; bytes below 0x80 are ASCII and map to themselves.
char32_t to_unicode(unsigned char byte);

// The byte 0x80..0xFF for a Unicode character, or -1 when code page 850 has no byte for it.
// ASCII characters are not looked up here; callers pass them through.
int from_unicode(char32_t ch);

// Printable stand-in for a control byte (0x00..0x1F, 0x7F): the glyph a PC console shows for it.
char32_t control_glyph(unsigned char byte);

// Whole text from code page 850 to UTF-8.
std::string to_utf8(std::string_view bytes);

// Whole text from UTF-8 to code page 850; false when a character is malformed or has no byte.
bool from_utf8(std::string_view text, std::string& out);

}  // namespace cp850
