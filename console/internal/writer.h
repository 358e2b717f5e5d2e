// The one screen writer: every byte for the terminal is queued here and leaves in one write.
// What the design draws goes into the screen model; a frame sends what it drew since the last
// one and the terminal does not show yet (framediff), in the terminal's character set, with the
// screen placed in the window: in a larger one every position moves to where the screen sits,
// in a smaller one a notice stands instead. Once the terminal is handed back, the design's
// bytes stream as they come (the exit banner is the window's own).
#pragma once

#include <array>
#include <string>
#include <string_view>

#include "console/internal/framediff.h"
#include "console/internal/screenmodel.h"
#include "console/types.h"
#include "encoding/charset.h"

class Writer {
 public:
  using Margins = ::Margins;

  // Writes to the descriptor out in the character set codeset (see Charset).
  Writer(int out, std::string_view codeset, Charset::Lines lines = Charset::Lines::Any);

  int out() const { return out_; }
  const Charset& charset() const { return charset_; }
  const ScreenModel& screen() const { return screen_; }

  // Positions written from now on are moved by margins.
  void set_margins(Margins margins) { margins_ = margins; }
  const Margins& margins() const { return margins_; }

  // Where the screen goes in a window larger than it.
  void set_placement(Placement placement) { placement_ = placement; }
  // How colours are written from now on.
  void set_colours(Colours colours) { colours_ = colours; }
  // Whether an erase keeps the colour in force (GNU screen's default does not).
  void set_erase_keeps_colour(bool keeps) { erase_keeps_colour_ = keeps; }
  // The window's size, asked at the start, after a stop and at every change (0x0: unknown, taken
  // as large enough). Where it holds the screen, the screen is placed in it and the next frame
  // is written whole when it moved or when repaint asks for it. Where it does not, the notice
  // naming the size needed and the size it has is written instead, and stays until a window
  // that fits.
  void fit_window(int cols, int rows, bool repaint);
  // The notice stands: what is drawn stays in the model only.
  bool too_small() const { return !too_small_.empty(); }

  // Queues bytes of code page 850 from the given source (see ScreenModel::feed).
  void queue(std::string_view bytes, ScreenModel::Source source);
  // The bell is no part of the screen: a repaint does not ring it again. One a frame.
  void bell();
  // One cell as given: its colour, its position, its character.
  void put_cell(int col, int row, const Cell& cell);
  // A colour and a cursor position, queued as sequences.
  void place(const Pen& pen, int col, int row);

  // What the next write holds, taken: the bytes carried, the frame (what the design drew since
  // the last one and the terminal does not show), the bell; G0 ends in ASCII. after_change
  // follows the frame where it changed a cell. with_pen: the pen is left where the design left
  // it too, for another program that writes next (see write_frame).
  std::string take_frame(std::string_view after_change = {}, bool* changed_screen = nullptr,
                         bool with_pen = true);
  // Writes it, looping on short writes and EINTR. The frame's bytes where it changed a cell, 0
  // where it did not.
  std::size_t flush(std::string_view after_change = {}, bool with_pen = true);
  // Writes only the bytes carried: the frame waits.
  void flush_carried();
  // Bytes for the terminal that are no part of the screen (mode switches, queries): sent ahead
  // of the frame in its write, and never dropped with it.
  void carry(std::string_view bytes) { carried_ += bytes; }
  // The terminal's screen and pen are unknown (another program has had it): what the design
  // draws from now on goes out whole, in a colour sent whatever the pen was.
  void forget() { shown_.forget(); }
  // The cells stand as they were, but the cursor and the pen are unknown.
  void cursor_and_pen_unknown() {
    shown_.pen = std::nullopt;
    shown_.col = 0;
    shown_.row = 0;
  }
  // The next frame writes the whole screen from the model: the window cleared in the colour of
  // the last erase, every cell, then the cursor and the colour where they were.
  void repaint() { whole_ = true; }
  // From now on the design's bytes go out as they come, translated: the terminal is handed
  // back, and what follows is written where the cursor stands.
  void pass_through();

 private:
  // The streaming half: every piece as the design sent it.
  void write_piece(const ScreenModel::Piece& piece, ScreenModel::Source source);
  void colour(std::string_view sequence, const Pen& pen);
  void characters(std::string_view bytes, ScreenModel::Source source);
  std::string_view dec_switch(bool dec);
  // Text alone on a cleared terminal, top-left, in plain colours; the model keeps the screen.
  void overlay(std::string_view text);

  int out_;
  Charset charset_;
  Margins margins_;
  Placement placement_ = Placement::Centred;
  std::string too_small_;  // the notice shown instead of the screen, empty while it fits
  bool streaming_ = false;
  bool whole_ = true;          // the terminal's content is unknown: the next frame writes it all
  bool dec_graphics_ = false;  // streaming: the terminal's G0 is the DEC special graphics set
  bool bell_ = false;          // one queued since the last frame
  bool erase_keeps_colour_ = true;
  Colours colours_ = Colours::Terminal;
  int visible_rows_ = ScreenModel::kRows;  // the last row a window one row short cuts off
  std::string carried_;
  std::string pending_;  // streamed bytes, or the notice
  ScreenModel screen_;
  Shown shown_;
  std::array<Charset::Glyph, 128> upper_half_;  // code page 850's bytes 0x80-0xFF as written
};
