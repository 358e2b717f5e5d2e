// Every control sequence korvent sends to the terminal, in one place.
#pragma once

#include <optional>
#include <string>
#include <string_view>

#include "console/types.h"

namespace seq {

// The design's colour: ESC [1;<fg>;<bg+10>m, always bright.
std::string color(Colour fg, Colour bg);

// A whole pen from a reset: ESC [0;<fg>;<bg+10>m, with 1; after the 0 when bright.
std::string sgr(const Pen& pen);
// The pen's design colours as direct colour, to follow its parameters: ";38;2;R;G;B" for the
// foreground (its bright form where the pen is bright) and ";48;2;R;G;B" for the background, in
// the VGA palette; nothing for the terminal's default colours.
std::string direct_form(const Pen& pen);
// The pen without colour: reverse video for a coloured background, underlined too for yellow on
// blue, bold for yellow on black.
std::string colourless(const Pen& pen);
// Whether that form is reverse video (and, for yellow on blue, underlined): an erase does not
// give its look.
bool colourless_reversed(const Pen& pen);

// What a colour sequence gets added before its final byte when it leaves the pen bold on one of
// the eight colours: that colour's bright form, ";90" to ";97". The design brightens by bold, as
// the PC's text mode did; many terminals no longer do, and one without 90-97 ignores the
// addition. Empty otherwise.
std::string_view bright_form(const Pen& pen);

// Cursor position, row first: ESC [<y>;<x>H. Coordinates are sent as given, 0 included.
std::string cursor(int x, int y);
// The cursor moved by columns and rows from where it is (up, down, forward, back).
std::string cursor_move(int columns, int rows);
// Count cells from the cursor blanked in the pen in force; the cursor stays.
std::string erase_characters(int count);
// From the pen the terminal holds (unknown: none) to pen, in the fewest parameters: only what
// changes, a bold colour always with its bright form, with Colours::Design its VGA colour as
// direct colour; from an unknown pen or to the terminal's own colours, from a reset.
std::string pen_change(const std::optional<Pen>& from, const Pen& to, Colours colours);

inline constexpr std::string_view kEraseDisplay = "\x1b[2J";
inline constexpr std::string_view kBell = "\x07";
// Plain colours, as the terminal had them.
inline constexpr std::string_view kResetAttributes = "\x1b[0m";
// Sent when a signal ends the program, so the shell prompt comes back in plain colours.
inline constexpr std::string_view kAttributesOff = "\x1b[0m\n";
// Sent before a stop: plain colours and the cursor on the last line, whatever the window's
// height (terminals stop a cursor position at the last row).
inline constexpr std::string_view kStopPosition = "\x1b[0m\x1b[999;1H";
// Bracketed paste on and off: the terminal marks what is pasted, so it is never taken for keys.
inline constexpr std::string_view kPasteOn = "\x1b[?2004h";
inline constexpr std::string_view kPasteOff = "\x1b[?2004l";
// Mouse reports on and off: presses and the wheel, in the SGR form that has no byte limit.
inline constexpr std::string_view kMouseOn = "\x1b[?1000h\x1b[?1006h";
inline constexpr std::string_view kMouseOff = "\x1b[?1006l\x1b[?1000l";
// What the terminal is, asked once at the start and never waited for: the keyboard protocol's
// flags, the secondary device attributes (GNU screen answers 83, tmux 84), whether it knows the
// SGR mouse form (a mode report for 1006), whether it answers a status report, and last the
// device attributes, which every terminal answers: an answer without flags (or without a status
// report) before it says the protocol (or the report) is not spoken, and once it is in, every
// answer is.
inline constexpr std::string_view kTerminalQuery = "\x1b[?u\x1b[>c\x1b[?1006$p\x1b[5n\x1b[c";
// Asked after a frame: the answer (CSI 0 n) comes once the terminal has taken the frame.
inline constexpr std::string_view kStatusReport = "\x1b[5n";
// A line that does not know its size asks the terminal: the cursor as far down and right as it
// goes, then where it stands.
inline constexpr std::string_view kSizeQuery = "\x1b[999;999H\x1b[6n";
// Flag 1 (disambiguate: Esc as CSI 27 u) pushed onto the terminal's stack, and popped again.
inline constexpr std::string_view kKeyboardPush = "\x1b[>1u";
inline constexpr std::string_view kKeyboardPop = "\x1b[<u";
// Whatever a write cut short left open: CAN ends a sequence, then G0 back to ASCII.
inline constexpr std::string_view kCutShortEnd = "\x18\x1b(B";
// G0 to the DEC special graphics set and back to ASCII.
inline constexpr std::string_view kDecGraphicsOn = "\x1b(0";
inline constexpr std::string_view kDecGraphicsOff = "\x1b(B";

}  // namespace seq
