/*
 * Formats numbers into escape sequences; callers queue the strings.
 */
#include "console/sequences.h"

namespace seq {

std::string color(int fg, int bg) {
  // bg is a foreground number too: 37, 30 gives 1;37;40.
  return "\x1b[1;" + std::to_string(static_cast<unsigned>(fg)) + ";" +
         std::to_string(static_cast<unsigned>(bg + 10)) + "m";
}

std::string sgr(int fg, int bg, bool bright) {
  return std::string("\x1b[0;") + (bright ? "1;" : "") + std::to_string(fg) + ";" +
         std::to_string(bg) + "m";
}

std::string cursor(int x, int y) {
  // The cast turns a negative coordinate into a large number without minus sign.
  return "\x1b[" + std::to_string(static_cast<unsigned>(y)) + ";" +
         std::to_string(static_cast<unsigned>(x)) + "H";
}

}  // namespace seq
