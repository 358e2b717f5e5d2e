// A model of the 80x25 screen as korvent has drawn it: the character and colour of every cell,
// the cursor and the colour in force. The writer feeds it all it sends, so a repaint after a stop
// or a window change draws from it, and memory stays the same however long the session runs.
#pragma once

#include <array>
#include <string_view>

class ScreenModel {
 public:
  static constexpr int kColumns = 80;
  static constexpr int kRows = 25;

  // A colour as the SGR numbers give it: foreground 30..37, background 40..47, 39 and 49 the
  // terminal's defaults.
  struct Colour {
    int fg = 39;
    int bg = 49;
    bool bright = false;
    bool operator==(const Colour&) const = default;
  };

  struct Cell {
    char32_t ch = U' ';
    Colour colour;
    bool operator==(const Cell&) const = default;
  };

  // A control sequence ESC [ params final, as the writer sent it: SGR, cursor position and
  // erase display change the model; every other sequence leaves it as it is.
  void sequence(std::string_view params, char final);

  // A control byte: CR, LF and BS move the cursor; the rest draw nothing.
  void control(unsigned char byte);

  // A character written at the cursor, which moves on; past the last column the next
  // character wraps to the next row, as terminals do.
  void put(char32_t ch);

  // Forgets everything: a blank screen in the terminal's default colours, cursor top-left.
  void reset() { *this = ScreenModel(); }

  // Cell at column col, row row, both from 1.
  const Cell& at(int col, int row) const { return cells_[index(col, row)]; }
  int cursor_col() const { return col_; }
  int cursor_row() const { return row_; }
  const Colour& colour() const { return colour_; }
  // The colour of the last erase: what the terminal shows outside the 80x25 cells.
  const Colour& cleared() const { return cleared_; }

 private:
  static std::size_t index(int col, int row) {
    return static_cast<std::size_t>(row - 1) * kColumns + static_cast<std::size_t>(col - 1);
  }

  std::array<Cell, static_cast<std::size_t>(kColumns* kRows)> cells_{};
  Colour colour_;
  Colour cleared_;
  int col_ = 1;
  int row_ = 1;
  bool wrap_pending_ = false;
};
