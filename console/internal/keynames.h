// What a whole escape sequence names, as key codes: the legacy keys by final letter or number,
// the keys of the keyboard protocol, mouse reports. Pure tables; 0 names nothing korvent knows.
#pragma once

#include <string_view>

#include "console/keys.h"

namespace keynames {

// The first number of a parameter string, or -1 when it starts with no digit (or the number is
// past the last Unicode code point). Sub-parameters after ':' are not part of it.
int first_number(std::string_view params);

// Keys named by a final letter: arrows, Home and End in CSI and SS3, F1..F4.
int letter_key(unsigned char final);

// Keys named by a number before '~' (or rxvt's '$', '^', '@').
int tilde_key(int number);

// The Linux console's F1..F5: CSI [ A .. E.
int console_key(unsigned char final);

// CSI params u, as the keyboard protocol sends a key with flag 1 pushed: a key code, or, for
// Ctrl and a letter, the control byte a legacy terminal would send (control set), which the
// decoder reads as that byte.
struct ProtocolKey {
  int code = 0;
  bool control = false;
};
ProtocolKey protocol_key(std::string_view params);

// Alt+0 is F10 and Alt+1 is F1 (desktop terminals take F10 and F1 for their own menus and
// help): the key for the digit typed with Alt, 0 for any other.
constexpr int alt_digit_key(int digit) {
  return digit == '0' ? key::kF10 : digit == '1' ? key::kF1 : 0;
}

// CSI < params M (or m): an SGR mouse report as a key::mouse code, its position on a screen that
// has left columns and top rows of the window before it.
int mouse_report(std::string_view params, unsigned char final, int left, int top);

}  // namespace keynames
