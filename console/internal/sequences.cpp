/*
 * Builds escape sequences as strings for callers to send, with one helper turning colours into
 * numeric parameters.
 */
#include "console/internal/sequences.h"

namespace seq {
namespace {

// Colour values are foreground codes already: Black, 30, gives "40" with offset 10 and "90" with
// 60.
std::string number(Colour colour, int offset = 0) {
  return std::to_string(static_cast<unsigned>(static_cast<int>(colour) + offset));
}

}  // namespace

std::string color(Colour fg, Colour bg) {
  return "\x1b[1;" + number(fg) + ";" + number(bg, 10) + "m";
}

std::string sgr(const Pen& pen) {
  return std::string("\x1b[0;") + (pen.bright ? "1;" : "") + number(pen.fg) + ";" +
         number(pen.bg, 10) + "m";
}

std::string bright_form(const Pen& pen) {
  // Outside these eight, adding 60 would miss 90 to 97.
  bool eight = pen.fg >= Colour::Black && pen.fg <= Colour::White;
  return pen.bright && eight ? ";" + number(pen.fg, 60) : std::string();
}

std::string cursor(int x, int y) {
  // The casts keep a minus sign out: a negative coordinate wraps to a large number.
  return "\x1b[" + std::to_string(static_cast<unsigned>(y)) + ";" +
         std::to_string(static_cast<unsigned>(x)) + "H";
}

}  // namespace seq
