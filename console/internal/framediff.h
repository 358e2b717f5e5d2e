// What goes down the line for a frame: the cells the design drew since the last frame that
// differ from what the terminal shows, with the fewest bytes. Pure: it reads the screen model,
// keeps its own account of the terminal (Shown) and appends bytes; the writer sends them.
#pragma once

#include <array>
#include <bitset>
#include <optional>
#include <string>

#include "console/internal/screenmodel.h"
#include "console/types.h"
#include "encoding/charset.h"

// Where the 80x25 screen sits in the window: the columns left of it and the rows above it.
struct Margins {
  int left = 0;
  int top = 0;
  bool operator==(const Margins&) const = default;
};

// What the terminal shows, as far as korvent knows: the cells it has written since the terminal
// was last out of its hands, the pen and the cursor. Unknown after the link program, a stop, a
// resize or any hand-back: then whatever the design draws goes out whole.
struct Shown {
  std::array<Cell, static_cast<std::size_t>(ScreenModel::kColumns* ScreenModel::kRows)> cells{};
  std::bitset<static_cast<std::size_t>(ScreenModel::kColumns* ScreenModel::kRows)> known;
  std::optional<Pen> pen;
  int col = 0;  // 0: unknown (also past the last column, where a wrap is pending)
  int row = 0;
  bool dec = false;  // G0 holds the DEC special graphics set
  // The window around the screen is blank in the colour of this erase; unknown when empty.
  std::optional<Pen> surround;

  // Nothing of it is known any more.
  void forget();
};

// How the design's cells are written on this terminal.
struct FrameLook {
  Margins margins;
  int visible_rows = ScreenModel::kRows;  // rows past it are kept in the model, never written
  Colours colours = Colours::Terminal;
  // Each character's glyph beyond ASCII, which is written as it is.
  const Charset* charset = nullptr;
  // The erase of a run of blanks keeps a cell's background (bce): not in GNU screen by default.
  bool erase_keeps_colour = true;
};

// Appends to out what makes the terminal show every cell the model has drawn since its last
// frame (every cell when whole), then the cursor where the design leaves it, and brings shown up
// to date. whole: the terminal's content is unknown, the window included. with_pen: the pen too
// is left as the design left it, for another program that writes next; between frames no cell
// shows it, so it costs nothing there. True when a cell was written.
bool write_frame(const ScreenModel& wanted, bool whole, const FrameLook& look, Shown& shown,
                 std::string& out, bool with_pen = true);
