// A model of the 80x25 screen as korvent has drawn it: the character and colour of every cell,
// the cursor and the colour in force. Pure: it is fed bytes and parses them in one place; the
// writer hands it everything it sends, so a repaint after a stop or a window change draws from
// it, and memory stays the same however long the session runs.
#pragma once

#include <array>
#include <cstddef>
#include <string_view>
#include <vector>

#include "console/types.h"

class ScreenModel {
 public:
  static constexpr int kColumns = 80;
  static constexpr int kRows = 25;

  // How fed bytes are taken: the design's own bytes obey their control bytes and sequences;
  // text from outside shows each control byte as its picture.
  enum class Source { Design, Text };

  // One piece of what was fed, as the terminal must get it: a run of bytes that each draw a
  // character (see character), or control bytes passed on as they are (one control byte, or a
  // whole escape sequence).
  struct Piece {
    std::string_view bytes;
    bool control = false;
  };

  // The character a byte from source draws: code page 850, and for text from outside the
  // pictures of the control bytes.
  static char32_t character(unsigned char byte, Source source);

  // Draws bytes of code page 850: characters move the cursor on, wrapping past the last
  // column as terminals do; CR, LF and BS move it; SGR, cursor position and erase display
  // change the model, every other sequence passes without effect. The pieces, in order, go
  // to `pieces` unless it is null (they point into bytes).
  void feed(std::string_view bytes, Source source, std::vector<Piece>* pieces = nullptr);

  // A character written at the cursor, as feed draws one.
  void put(char32_t ch);

  // Cell at column col, row row, both from 1.
  const Cell& at(int col, int row) const { return cells_[index(col, row)]; }
  int cursor_col() const { return col_; }
  int cursor_row() const { return row_; }
  const Pen& pen() const { return pen_; }
  // The colour of the last erase: what the terminal shows outside the 80x25 cells.
  const Pen& cleared() const { return cleared_; }

 private:
  static std::size_t index(int col, int row) {
    return static_cast<std::size_t>(row - 1) * kColumns + static_cast<std::size_t>(col - 1);
  }
  void sequence(std::string_view params, char final);
  void obey(unsigned char control);

  std::array<Cell, static_cast<std::size_t>(kColumns* kRows)> cells_{};
  Pen pen_;
  Pen cleared_;
  int col_ = 1;
  int row_ = 1;
  bool wrap_pending_ = false;
};
