#include "console/internal/keynames.h"

#include <iterator>

#include "console/keys.h"
#include "encoding/cp850.h"

namespace keynames {

namespace {

// Numbers past the last Unicode code point name nothing korvent knows.
constexpr int kLastCodePoint = 0x10FFFF;

// Keyboard-protocol modifiers, as the bits of the parameter less one.
constexpr int kShift = 1;
constexpr int kAlt = 2;
constexpr int kCtrl = 4;
constexpr int kCapsLock = 64;
constexpr int kNumLock = 128;

// The keypad's keys, which the protocol reports by codes of their own from 57399 on: the
// digits and signs as typed (their codes are their bytes), the rest as their keys; 0 for
// Begin, which korvent does not know.
constexpr int kFirstKeypadCode = 57399;
constexpr int kKeypad[] = {
    '0',        '1',         '2',          '3',          '4',        '5',
    '6',        '7',         '8',          '9',          '.',        '/',
    '*',        '-',         '+',          key::kEnter,  '=',        ',',
    key::kLeft, key::kRight, key::kUp,     key::kDown,   key::kPgUp, key::kPgDn,
    key::kHome, key::kEnd,   key::kInsert, key::kDelete, 0,
};

}  // namespace

// The first number of a parameter string, or -1 when it starts with no digit. Sub-parameters
// after ':' are not part of it.
int first_number(std::string_view params) {
  int n = -1;
  for (char c : params) {
    if (c < '0' || c > '9') {
      break;
    }
    n = (n < 0 ? 0 : n * 10) + (c - '0');
    if (n > kLastCodePoint) {
      return -1;
    }
  }
  return n;
}

namespace {

// The number that opens the index-th of the ';'-separated parameters, or -1 when there is none.
int parameter(std::string_view params, int index) {
  for (; index > 0; --index) {
    std::size_t semicolon = params.find(';');
    if (semicolon == std::string_view::npos) {
      return -1;
    }
    params.remove_prefix(semicolon + 1);
  }
  return first_number(params);
}

// The legacy keys, one row each: the numbers before '~' (rxvt also ends them with '$', '^' or
// '@'), a final letter after CSI or SS3 (modifier forms included), and the Linux console's
// CSI [ letter.
struct KeyRow {
  int code;
  int numbers[2];        // 0: none
  unsigned char letter;  // 0: none
  unsigned char console_letter;
};
constexpr KeyRow kKeys[] = {
    {key::kUp, {}, 'A', 0},
    {key::kDown, {}, 'B', 0},
    {key::kRight, {}, 'C', 0},
    {key::kLeft, {}, 'D', 0},
    {key::kHome, {1, 7}, 'H', 0},
    {key::kEnd, {4, 8}, 'F', 0},
    {key::kPgUp, {5}, 0, 0},
    {key::kPgDn, {6}, 0, 0},
    {key::kInsert, {2}, 0, 0},
    {key::kDelete, {3}, 0, 0},
    {key::kF1, {11}, 'P', 'A'},
    {key::extended(0x3C), {12}, 'Q', 'B'},  // F2
    {key::extended(0x3D), {13}, 'R', 'C'},  // F3
    {key::extended(0x3E), {14}, 'S', 'D'},  // F4
    {key::extended(0x3F), {15}, 0, 'E'},    // F5
    {key::extended(0x40), {17}, 0, 0},      // F6
    {key::extended(0x41), {18}, 0, 0},      // F7
    {key::extended(0x42), {19}, 0, 0},      // F8
    {key::extended(0x43), {20}, 0, 0},      // F9
    {key::kF10, {21}, 0, 0},
};

template <class Matches>
int find_key(Matches matches) {
  for (const KeyRow& row : kKeys) {
    if (matches(row)) {
      return row.code;
    }
  }
  return 0;
}

}  // namespace

int letter_key(unsigned char final) {
  return find_key([final](const KeyRow& row) { return row.letter != 0 && row.letter == final; });
}

int tilde_key(int number) {
  return find_key([number](const KeyRow& row) {
    return number > 0 && (row.numbers[0] == number || row.numbers[1] == number);
  });
}

int console_key(unsigned char final) {
  return find_key([final](const KeyRow& row) {
    return row.console_letter != 0 && row.console_letter == final;
  });
}

// Only what flag 1 sends comes here: Esc, keys with Ctrl or Alt, and the keypad. Ctrl and a
// letter is the control byte a legacy terminal would send; Alt and anything is dropped, as in
// legacy form; text stays text.
ProtocolKey protocol_key(std::string_view params) {
  int code = parameter(params, 0);
  int modifiers = parameter(params, 1);
  int held = (modifiers > 0 ? modifiers - 1 : 0) & ~(kCapsLock | kNumLock);
  if (held == kAlt && (code == '0' || code == '1')) {
    return {alt_digit_key(code), false};
  }
  if (code < 0 || (held & ~(kShift | kCtrl)) != 0) {
    return {};
  }
  switch (code) {
    case 0x1B: return {key::kEsc, false};
    case 0x0D: return {key::kEnter, false};
    case 0x09: return {key::plain(0x09), false};
    case 0x7F:
    case 0x08: return {key::kBackspace, false};
    default: break;
  }
  if (code >= kFirstKeypadCode && code < kFirstKeypadCode + static_cast<int>(std::size(kKeypad))) {
    return {kKeypad[code - kFirstKeypadCode], false};
  }
  if ((held & kCtrl) != 0) {
    if (code >= 'a' && code <= 'z') {
      return {code - 0x60, true};
    }
    if (code > '@' && code <= '_') {
      return {code - 0x40, true};
    }
    return {};  // Ctrl-@ and Ctrl-Space are the zero byte, which means nothing here
  }
  if (code >= 0x20 && code < 0x7F) {
    return {key::plain(static_cast<unsigned char>(code)), false};
  }
  int byte = code >= 0xA0 ? cp850::from_unicode(static_cast<char32_t>(code)) : -1;
  return {byte < 0 ? 0 : key::plain(static_cast<unsigned char>(byte)), false};
}

// A press of the left button is a click, the wheel's first two buttons a step up or down;
// releases, motion, other buttons and the wheel's sideways steps are no keys.
int mouse_report(std::string_view params, unsigned char final, int left, int top) {
  constexpr int kWheel = 64;
  constexpr int kModifiers = 4 | 8 | 16;  // Shift, Alt, Ctrl held: the same click
  int button = parameter(params, 0);
  int col = parameter(params, 1);
  int row = parameter(params, 2);
  if (button < 0 || col < 1 || row < 1 || final != 'M') {
    return 0;
  }
  button &= ~kModifiers;
  key::Mouse event{key::Mouse::Action::Click, col - left, row - top};
  if (button == kWheel) {
    event.action = key::Mouse::Action::WheelUp;
  } else if (button == kWheel + 1) {
    event.action = key::Mouse::Action::WheelDown;
  } else if (button != 0) {  // another button, motion (32) or a button past the wheel (128)
    return 0;
  }
  return key::mouse(event);
}

}  // namespace keynames
