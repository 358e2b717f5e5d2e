// Every control sequence korvent sends to the terminal, in one place.
#pragma once

#include <string>

namespace seq {

// SGR with the bright attribute: ESC [1;<fg>;<bg+10>m.
std::string color(int fg, int bg);

// A whole colour from a reset: ESC [0;<fg>;<bg>m, with 1; after the 0 when bright. fg and bg are
// SGR numbers (30..37 or 39, 40..47 or 49).
std::string sgr(int fg, int bg, bool bright);

// Cursor position, row first: ESC [<y>;<x>H. Coordinates are sent as given, 0 included.
std::string cursor(int x, int y);

inline constexpr const char* kEraseDisplay = "\x1b[2J";
inline constexpr const char* kBell = "\x07";
// Sent when a signal ends the program, so the shell prompt comes back in plain colours.
inline constexpr const char* kAttributesOff = "\x1b[0m\n";
// Plain colours, as the terminal had them.
inline constexpr const char* kResetAttributes = "\x1b[0m";
// Sent before a stop: plain colours and the cursor on the last line, whatever the window's
// height (terminals stop a cursor position at the last row).
inline constexpr const char* kStopPosition = "\x1b[0m\x1b[999;1H";

}  // namespace seq
