#include "console/internal/framediff.h"

#include <algorithm>
#include <string_view>

#include "console/internal/sequences.h"

namespace {

constexpr int kColumns = ScreenModel::kColumns;

std::size_t index(int col, int row) {
  return static_cast<std::size_t>(row - 1) * kColumns + static_cast<std::size_t>(col - 1);
}

// Two pens that the terminal shows alike: without colour, what stands for the colours.
bool same_look(const Pen& a, const Pen& b, Colours colours) {
  return colours == Colours::None ? seq::colourless(a) == seq::colourless(b) : a == b;
}

bool same_cell(const Cell& a, const Cell& b, Colours colours) {
  return a.ch == b.ch && same_look(a.pen, b.pen, colours);
}

// Appends the frame: one pass over the rows, the cursor and the pen followed as they go.
class FrameWriter {
 public:
  FrameWriter(const ScreenModel& wanted, const FrameLook& look, Shown& shown, std::string& out)
      : wanted_(wanted), look_(look), shown_(shown), out_(out) {}

  void erase_display() {
    const Pen& cleared = wanted_.cleared();
    set_pen(cleared);
    out_ += seq::kEraseDisplay;
    wrote_cells_ = true;
    for (std::size_t i = 0; i < shown_.cells.size(); ++i) {
      shown_.cells[i] = Cell{U' ', cleared};
    }
    shown_.known.set();
    shown_.surround = cleared;
  }

  // Whether a cell is to be written: drawn (or whole) and not shown as it is wanted.
  bool due(int col, int row, bool whole) const {
    std::size_t i = index(col, row);
    if (!whole && !wanted_.drawn(col, row)) {
      return false;
    }
    return !shown_.known[i] || !same_cell(shown_.cells[i], wanted_.at(col, row), look_.colours);
  }

  void write_row(int row, bool whole) {
    for (int col = 1; col <= kColumns;) {
      if (!due(col, row, whole)) {
        ++col;
        continue;
      }
      const Cell& cell = wanted_.at(col, row);
      if (int run = blank_run(col, row, whole); run > 0) {
        move_to(col, row);
        set_pen(cell.pen);
        out_ += seq::erase_characters(run);
        wrote_cells_ = true;
        for (int k = 0; k < run; ++k) {
          note_written(col + k, row, cell);
        }
        col += run;
        continue;  // the erase leaves the cursor where it was
      }
      move_to(col, row);
      set_pen(cell.pen);
      put(cell.ch);
      wrote_cells_ = true;
      note_written(col, row, cell);
      advance_cursor();
      ++col;
    }
  }

  void finish(bool with_pen) {
    if (int row = wanted_.cursor_row(); row <= look_.visible_rows) {
      move_to(wanted_.cursor_col(), row);
    }
    if (with_pen) {
      set_pen(wanted_.pen());
    }
    switch_g0(false);
  }

  bool wrote_cells() const { return wrote_cells_; }

 private:
  // Blanks in one pen that an erase writes in fewer bytes than spaces; 0 where it is no gain or
  // the erase would not give their look (reverse video and the underline that only comes with
  // it, a terminal that erases in its own background).
  int blank_run(int col, int row, bool whole) const {
    const Cell& first = wanted_.at(col, row);
    if (first.ch != U' ') {
      return 0;
    }
    if (look_.colours == Colours::None
            ? seq::colourless_reversed(first.pen)
            : !look_.erase_keeps_colour && first.pen.bg != Colour::Default) {
      return 0;
    }
    // On through cells the terminal already shows as wanted, which the erase writes again as
    // they are, up to the last that is due.
    int last_due = col;
    for (int end = col + 1; end <= kColumns && wanted_.at(end, row) == first; ++end) {
      if (due(end, row, whole)) {
        last_due = end;
      } else if (!shown_.known[index(end, row)]) {
        break;  // not the design's to write: what another program left there stays
      }
    }
    int run = last_due - col + 1;
    // The erase and the move past it against the spaces themselves.
    constexpr int kEraseAndMove = 9;
    return run > kEraseAndMove ? run : 0;
  }

  void note_written(int col, int row, const Cell& cell) {
    std::size_t i = index(col, row);
    shown_.cells[i] = cell;
    shown_.known.set(i);
  }

  void advance_cursor() {
    // Past the last column a wrap is pending: where the next character goes is the terminal's.
    shown_.col = shown_.col >= kColumns ? 0 : shown_.col + 1;
  }

  void put(char32_t ch) {
    if (ch < 0x80) {
      switch_g0(false);
      out_ += static_cast<char>(ch);
      return;
    }
    Charset::Glyph glyph = look_.charset->glyph(ch);
    switch_g0(glyph.dec);
    out_ += glyph.view();
  }

  void switch_g0(bool dec) {
    if (shown_.dec != dec) {
      shown_.dec = dec;
      out_ += dec ? seq::kDecGraphicsOn : seq::kDecGraphicsOff;
    }
  }

  void set_pen(const Pen& pen) {
    if (shown_.pen && same_look(*shown_.pen, pen, look_.colours)) {
      return;
    }
    out_ += seq::pen_change(shown_.pen, pen, look_.colours);
    shown_.pen = pen;
  }

  // The shortest way there: the cursor position, or a move from where the cursor is, or the
  // cells between rewritten as they stand.
  void move_to(int col, int row) {
    if (shown_.col == col && shown_.row == row) {
      return;
    }
    std::string best = seq::cursor(col + look_.margins.left, row + look_.margins.top);
    if (shown_.col > 0 && shown_.row > 0) {
      std::string relative = seq::cursor_move(col - shown_.col, row - shown_.row);
      if (relative.size() < best.size()) {
        best = std::move(relative);
      }
      if (row == shown_.row && col > shown_.col) {
        std::string same = rewrite_between(shown_.col, col, row);
        if (!same.empty() && same.size() < best.size()) {
          best = std::move(same);
        }
      }
    }
    out_ += best;
    shown_.col = col;
    shown_.row = row;
  }

  // The cells from col up to before end written again as the terminal shows them, where each
  // is known, plain ASCII and in the pen in force; empty otherwise.
  std::string rewrite_between(int col, int end, int row) const {
    std::string bytes;
    for (int c = col; c < end; ++c) {
      std::size_t i = index(c, row);
      const Cell& cell = shown_.cells[i];
      if (!shown_.known[i] || cell.ch >= 0x80 || cell.ch < 0x20 || shown_.dec || !shown_.pen ||
          !same_look(cell.pen, *shown_.pen, look_.colours)) {
        return {};
      }
      bytes += static_cast<char>(cell.ch);
    }
    return bytes;
  }

  const ScreenModel& wanted_;
  const FrameLook& look_;
  Shown& shown_;
  std::string& out_;
  bool wrote_cells_ = false;
};

}  // namespace

void Shown::forget() {
  known = {};
  pen = std::nullopt;
  col = 0;
  row = 0;
  surround = std::nullopt;
  // G0 is korvent's to know: every write ends in ASCII, and so does every hand-back.
}

bool write_frame(const ScreenModel& wanted, bool whole, const FrameLook& look, Shown& shown,
                 std::string& out, bool with_pen) {
  FrameWriter frame(wanted, look, shown, out);
  if (whole) {
    shown.forget();
  }
  if (whole || wanted.erased()) {
    // The design's erase clears the window around the screen too: sent where that is not yet
    // blank in its colour, and where fewer cells are left to write after it than without it.
    bool surround_clear = shown.surround && *shown.surround == wanted.cleared();
    std::size_t without = 0;
    std::size_t after = 0;
    const Cell blank{U' ', wanted.cleared()};
    for (int row = 1; row <= look.visible_rows; ++row) {
      for (int col = 1; col <= kColumns; ++col) {
        without += frame.due(col, row, whole) ? 1 : 0;
        after += same_cell(wanted.at(col, row), blank, look.colours) ? 0 : 1;
      }
    }
    if (!surround_clear || after < without) {
      frame.erase_display();
    }
  }
  for (int row = 1; row <= look.visible_rows; ++row) {
    if (whole || wanted.row_drawn(row)) {
      frame.write_row(row, whole);
    }
  }
  frame.finish(with_pen);
  return frame.wrote_cells();
}
