// A model of the 80x25 screen as korvent has drawn it: the character and colour of every cell,
// the cursor and the colour in force. Pure: it is fed bytes and parses them in one place; the
// writer hands it everything it sends, so a repaint after a stop or a window change draws from
// it, and memory stays the same however long the session runs.
#pragma once

#include <array>
#include <cstddef>
#include <string_view>

#include "console/console.h"

class ScreenModel {
 public:
  static constexpr int kColumns = 80;
  static constexpr int kRows = 25;

  // How fed bytes are taken: the design's own bytes obey their control bytes and sequences;
  // text from outside shows each control byte as its picture.
  enum class Source { Design, Text };

  // Told each piece of what is fed, in order, as the terminal must get it.
  class Listener {
   public:
    // A character drawn in a cell.
    virtual void character(char32_t ch) = 0;
    // Control bytes passed on as they are: one control byte, or a whole escape sequence.
    virtual void control(std::string_view bytes) = 0;

   protected:
    ~Listener() = default;
  };

  // Draws bytes of code page 850: characters move the cursor on, wrapping past the last
  // column as terminals do; CR, LF and BS move it; SGR, cursor position and erase display
  // change the model, every other sequence passes without effect.
  void feed(std::string_view bytes, Source source, Listener* listener = nullptr);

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
  void control(unsigned char byte);

  std::array<Cell, static_cast<std::size_t>(kColumns* kRows)> cells_{};
  Pen pen_;
  Pen cleared_;
  int col_ = 1;
  int row_ = 1;
  bool wrap_pending_ = false;
};
