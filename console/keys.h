// Key codes that getkey() returns: plain bytes as signed values (a..z as A..Z), extended keys
// as 0xFF00 plus their scan byte.
#pragma once

namespace key {
inline constexpr int kUp = 0xFF48;
inline constexpr int kDown = 0xFF50;
inline constexpr int kLeft = 0xFF4B;
inline constexpr int kRight = 0xFF4D;
inline constexpr int kHome = 0xFF47;
inline constexpr int kEnd = 0xFF4F;
inline constexpr int kPgUp = 0xFF49;
inline constexpr int kPgDn = 0xFF51;
inline constexpr int kInsert = 0xFF52;
inline constexpr int kDelete = 0xFF53;
inline constexpr int kF1 = 0xFF3B;
inline constexpr int kF10 = 0xFF44;
inline constexpr int kEnter = 0x0A;
inline constexpr int kEsc = 0x1B;
inline constexpr int kBackspace = 0x08;
inline constexpr int kSpace = 0x20;
inline constexpr int kCtrlL = 0x0C;
inline constexpr int kCtrlQ = 0x11;
inline constexpr int kCtrlU = 0x15;

// A printable character that came in a paste (bracketed by the terminal): its code, marked, so
// that the node fields type it and every other handler drops it.
inline constexpr int kPasted = 0x20000;
constexpr int pasted(int code) { return kPasted + code; }
constexpr bool is_pasted(int code) { return code >= kPasted - 128 && code < kPasted + 0x7F; }
constexpr int unpasted(int code) { return code - kPasted; }

// A mouse event the terminal reported: a click of the left button or a step of the wheel, at a
// column and row from 1 (at most 255 each). It reaches the screens as one code, so that it
// travels the same way as keys; Display turns it into the key it stands for.
struct Mouse {
  enum class Action { Click, WheelUp, WheelDown };
  Action action = Action::Click;
  int col = 1;
  int row = 1;
};
inline constexpr int kMouse = 0x100000;
constexpr int mouse(Mouse event) {
  auto clamp = [](int n) { return n < 0 ? 0 : (n > 0xFF ? 0xFF : n); };
  return kMouse + (static_cast<int>(event.action) << 16) + (clamp(event.row) << 8) +
         clamp(event.col);
}
constexpr bool is_mouse(int code) { return code >= kMouse && code < kMouse + (3 << 16); }
constexpr Mouse mouse_event(int code) {
  int bits = code - kMouse;
  return {static_cast<Mouse::Action>(bits >> 16), bits & 0xFF, (bits >> 8) & 0xFF};
}

// No key but an event: Ctrl-Z came where no shell controls the job (an orphaned process group,
// whose stop the kernel drops), so korvent could not stop; Display says so until the next key.
inline constexpr int kStopRefused = 0x200000;

// The code of an extended key with the given scan byte.
constexpr int extended(unsigned char scan) { return 0xFF00 + static_cast<signed char>(scan); }

// The code of a plain byte: a..z folded to A..Z, bytes from 0x80 negative.
constexpr int plain(unsigned char byte) {
  if (byte >= 'a' && byte <= 'z') {
    return byte - 0x20;
  }
  return static_cast<signed char>(byte);
}
}  // namespace key
