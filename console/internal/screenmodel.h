// A model of the 80x25 screen as korvent has drawn it: the character and colour of every cell,
// the cursor and the colour in force. Pure: it is fed bytes and parses them in one place; the
// writer hands it everything it sends, so a repaint after a stop or a window change draws from
// it, and memory stays the same however long the session runs.
#pragma once

#include <array>
#include <bitset>
#include <cstddef>
#include <cstdint>
#include <string_view>

#include "console/types.h"

class ScreenModel {
 public:
  static constexpr int kColumns = 80;
  static constexpr int kRows = 25;

  // How fed bytes are taken: the design's own bytes obey their control bytes and sequences;
  // text from outside shows each control byte as its picture.
  enum class Source { Design, Text };

  // One piece of what was fed, as the terminal must get it: a run of bytes that each draw a
  // character (see character), or control bytes (one control byte, or a whole escape sequence).
  // What the model made of a control is told, so that the writer can say the same to a
  // terminal whose screen is larger or whose bold no longer brightens.
  struct Piece {
    enum class Kind : std::uint8_t {
      Characters,  // starts at col, row; wrapped: its first went on past the last column
      Control,     // no effect on the model, or one the writer passes on as it is
      Colour,      // a select graphic rendition; pen is in force after it
      Move,        // a cursor position, carriage return, line feed or backspace; to col, row
    };
    std::string_view bytes;
    Kind kind = Kind::Characters;
    bool wrapped = false;
    int col = 1;
    int row = 1;
    Pen pen;
  };

  // The character a byte from source draws: code page 850, and for text from outside the
  // pictures of the control bytes.
  static char32_t character(unsigned char byte, Source source);

  // Told each piece of what is fed, in order, as soon as the model has taken it.
  class PieceSink {
   public:
    virtual void take(const Piece& piece) = 0;

   protected:
    ~PieceSink() = default;
  };

  // Draws bytes of code page 850: characters move the cursor on, wrapping past the last
  // column as terminals do; CR, LF and BS move it; SGR, cursor position and erase display
  // change the model, every other sequence passes without effect. The pieces go to `pieces`
  // unless it is null (they point into bytes); a run of characters is cut where it wraps.
  void feed(std::string_view bytes, Source source, PieceSink* pieces = nullptr);

  // A character written at the cursor, as feed draws one.
  void put(char32_t ch);

  // Cell at column col, row row, both from 1.
  const Cell& at(int col, int row) const { return cells_[index(col, row)]; }
  int cursor_col() const { return col_; }
  int cursor_row() const { return row_; }
  const Pen& pen() const { return pen_; }
  // The colour of the last erase: what the terminal shows outside the 80x25 cells.
  const Pen& cleared() const { return cleared_; }

  // What was drawn since the last frame (frame_taken): each cell, each row, and whether the
  // display was erased among it.
  bool drawn(int col, int row) const { return drawn_[index(col, row)]; }
  bool row_drawn(int row) const { return rows_drawn_[static_cast<std::size_t>(row - 1)]; }
  bool erased() const { return erased_; }
  void frame_taken();

 private:
  static std::size_t index(int col, int row) {
    return static_cast<std::size_t>(row - 1) * kColumns + static_cast<std::size_t>(col - 1);
  }
  // Both say what the control was to the model.
  Piece::Kind sequence(std::string_view params, char final);
  Piece::Kind obey(unsigned char control);
  // Every cell a blank in the pen in force, as an erase of the display leaves it.
  void clear_cells();

  void mark_drawn(std::size_t first, std::size_t count);

  std::array<Cell, static_cast<std::size_t>(kColumns* kRows)> cells_{};
  std::bitset<static_cast<std::size_t>(kColumns* kRows)> drawn_;
  std::bitset<kRows> rows_drawn_;
  bool erased_ = false;
  Pen pen_;
  Pen cleared_;
  int col_ = 1;
  int row_ = 1;
  bool wrap_pending_ = false;
};
