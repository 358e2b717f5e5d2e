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

std::string_view bright_form(const Pen& pen) {
  // A frame has a hundred colour sequences: their additions are looked up, not made.
  static constexpr std::string_view kForms[] = {";90", ";91", ";92", ";93",
                                                ";94", ";95", ";96", ";97"};
  bool eight = pen.fg >= Colour::Black && pen.fg <= Colour::White;
  return pen.bright && eight ? kForms[static_cast<int>(pen.fg) - 30] : std::string_view();
}

namespace {

// The VGA palette, in the order of the colours 30 to 37: normal, then bright.
struct Rgb {
  int r, g, b;
};
constexpr Rgb kVga[2][8] = {
    {{0, 0, 0},
     {170, 0, 0},
     {0, 170, 0},
     {170, 85, 0},
     {0, 0, 170},
     {170, 0, 170},
     {0, 170, 170},
     {170, 170, 170}},
    {{85, 85, 85},
     {255, 85, 85},
     {85, 255, 85},
     {255, 255, 85},
     {85, 85, 255},
     {255, 85, 255},
     {85, 255, 255},
     {255, 255, 255}},
};

bool eight(Colour colour) { return colour >= Colour::Black && colour <= Colour::White; }

std::string rgb(const char* which, const Rgb& c) {
  return std::string(which) + std::to_string(c.r) + ";" + std::to_string(c.g) + ";" +
         std::to_string(c.b);
}

}  // namespace

std::string direct_form(const Pen& pen) {
  std::string form;
  if (eight(pen.fg)) {
    form += rgb(";38;2;", kVga[pen.bright ? 1 : 0][static_cast<int>(pen.fg) - 30]);
  }
  if (eight(pen.bg)) {
    form += rgb(";48;2;", kVga[0][static_cast<int>(pen.bg) - 30]);
  }
  return form;
}

bool colourless_reversed(const Pen& pen) { return eight(pen.bg) && pen.bg != Colour::Black; }

std::string colourless(const Pen& pen) {
  // Never bold with reverse video: many terminals brighten the reversed colour, which then
  // reads paler than the plain text.
  if (!colourless_reversed(pen)) {
    return pen.fg == Colour::Yellow ? "\x1b[0;1m" : "\x1b[0m";
  }
  // The fields set yellow against white on the same blue: the typed part.
  return pen.fg == Colour::Yellow && pen.bg == Colour::Blue ? "\x1b[0;7;4m" : "\x1b[0;7m";
}

std::string cursor_move(int columns, int rows) {
  auto step = [](int count, char final) {
    std::string bytes = "\x1b[";
    if (count > 1) {
      bytes += std::to_string(count);
    }
    return bytes + final;
  };
  std::string bytes;
  if (rows != 0) {
    bytes += step(rows < 0 ? -rows : rows, rows < 0 ? 'A' : 'B');
  }
  if (columns != 0) {
    bytes += step(columns < 0 ? -columns : columns, columns < 0 ? 'D' : 'C');
  }
  return bytes;
}

std::string erase_characters(int count) { return "\x1b[" + std::to_string(count) + "X"; }

namespace {

// A pen's foreground as parameters: its colour, the bright form where it is bold, and the
// direct colour where asked.
void foreground(std::string& params, const Pen& pen, Colours colours) {
  params += ";" + number(pen.fg);
  params += bright_form(pen);
  if (colours == Colours::Design && eight(pen.fg)) {
    params += rgb(";38;2;", kVga[pen.bright ? 1 : 0][static_cast<int>(pen.fg) - 30]);
  }
}

void background(std::string& params, const Pen& pen, Colours colours) {
  params += ";" + number(pen.bg, 10);
  if (colours == Colours::Design && eight(pen.bg)) {
    params += rgb(";48;2;", kVga[0][static_cast<int>(pen.bg) - 30]);
  }
}

}  // namespace

std::string pen_change(const std::optional<Pen>& from, const Pen& to, Colours colours) {
  if (colours == Colours::None) {
    return colourless(to);
  }
  std::string params;
  bool own_colours = !eight(to.fg) || !eight(to.bg);
  if (!from || own_colours || !eight(from->fg) || !eight(from->bg)) {
    params = to.bright ? "0;1" : "0";
    if (!own_colours || to.fg != Colour::Default) {
      foreground(params, to, colours);
    }
    if (!own_colours || to.bg != Colour::Default) {
      background(params, to, colours);
    }
  } else {
    if (from->bright != to.bright) {
      params += to.bright ? ";1" : ";22";
    }
    if (from->fg != to.fg || from->bright != to.bright) {
      foreground(params, to, colours);
    }
    if (from->bg != to.bg) {
      background(params, to, colours);
    }
    params.erase(0, 1);
  }
  return "\x1b[" + params + "m";
}

std::string cursor(int x, int y) {
  // The casts keep a minus sign out: a negative coordinate wraps to a large number.
  return "\x1b[" + std::to_string(static_cast<unsigned>(y)) + ";" +
         std::to_string(static_cast<unsigned>(x)) + "H";
}

}  // namespace seq
