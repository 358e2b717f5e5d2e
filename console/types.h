// The console's vocabulary, shared by its face and its inside: colours, cells, the screen's
// place in the window, and how a run of another program ended.
#pragma once

#include <cstdint>
#include <string>

// The design's colour numbers, as setcolor takes them for foreground and background alike. One
// byte, so that a cell of the screen models takes eight.
enum class Colour : std::uint8_t {
  Black = 30,
  Red = 31,
  Green = 32,
  Yellow = 33,
  Blue = 34,
  Magenta = 35,
  Cyan = 36,
  White = 37,
  Default = 39,  // the terminal's own colour
};

// The colours in force: what the next character is drawn in.
struct Pen {
  Colour fg = Colour::Default;
  Colour bg = Colour::Default;
  bool bright = false;
  bool operator==(const Pen&) const = default;
};

// How the design's colours reach the terminal: as its own palette shows colours 30-37 (with the
// bright form for bold), with the design's VGA colours added as direct colour for a terminal
// that takes it, so that their contrast holds whatever the palette, or as no colour at all
// (NO_COLOR): then reverse video stands for a coloured background and bold or an underline for
// yellow, so that what the colours mark stays visible.
enum class Colours { Terminal, Design, None };

// One cell of the 80x25 screen.
struct Cell {
  char32_t ch = U' ';
  Pen pen;
  bool operator==(const Cell&) const = default;
};

// Where the 80x25 screen sits in a larger window: in its middle, or in its top-left corner.
enum class Placement { Centred, TopLeft };

// How a run of another program ended.
struct RunOutcome {
  // NoInterpreter: the program file is there, but the interpreter its "#!" line names is not.
  // StillRunning: korvent was ended meanwhile, and the program had not ended a second after
  // the signal was passed on to it.
  enum class Kind { Exited, Signalled, NotStarted, NoInterpreter, StillRunning };
  Kind kind = Kind::Exited;
  int value = 0;             // the exit status, the signal number, or the errno of the failed start
                             // (EISDIR for a directory)
  std::string interpreter;   // for NoInterpreter: as its first line names it, controls as ^X;
                             // empty when that line cannot be read
  int korvent_ended_by = 0;  // the signal that ended korvent during the run, or 0
};
