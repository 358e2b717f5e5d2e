// The one screen writer: every byte for the terminal is queued here and leaves in one write.
// It translates code page 850 into the terminal's character set and feeds everything it
// queues to its screen model, so the screen can be painted again without the program
// redrawing. It places the screen in the window: in a larger one it moves every position to
// where the screen sits (at the window's corner every byte passes as the design has it), and in
// a smaller one a notice stands instead.
#pragma once

#include <array>
#include <string>
#include <string_view>

#include "console/internal/screenmodel.h"
#include "console/types.h"
#include "encoding/charset.h"

class Writer {
 public:
  // Where the 80x25 screen sits in the window: the columns left of it and the rows above it.
  struct Margins {
    int left = 0;
    int top = 0;
    bool operator==(const Margins&) const = default;
  };

  // Writes to the descriptor out in the character set codeset (see Charset).
  Writer(int out, std::string_view codeset);

  int out() const { return out_; }
  const Charset& charset() const { return charset_; }
  const ScreenModel& screen() const { return screen_; }
  // Queued and not yet written.
  const std::string& pending() const { return pending_; }

  // Positions queued from now on are moved by margins; what is queued already was not, so a
  // repaint follows a change.
  void set_margins(Margins margins) { margins_ = margins; }
  const Margins& margins() const { return margins_; }

  // Where the screen goes in a window larger than it.
  void set_placement(Placement placement) { placement_ = placement; }
  // How colours are written from now on.
  void set_colours(Colours colours) { colours_ = colours; }
  // The window's size, asked at the start, after a stop and at every change (0x0: unknown, taken
  // as large enough). Where it holds the screen, the screen is placed in it and queued again from
  // the model when it moved or when repaint asks for it (everything else is queued already at
  // the start). Where it does not, the notice naming the size needed and the size it has is
  // written instead, and stays until a window that fits.
  void fit_window(int cols, int rows, bool repaint);
  // The notice stands: what is queued stays in the model only.
  bool too_small() const { return !too_small_.empty(); }

  // Queues bytes of code page 850 from the given source (see ScreenModel::feed).
  void queue(std::string_view bytes, ScreenModel::Source source);
  // The bell is no part of the screen: a repaint does not ring it again.
  void bell();
  // One cell as given: its colour, its position, its character.
  void put_cell(int col, int row, const Cell& cell);
  // A colour and a cursor position, queued as sequences.
  void place(const Pen& pen, int col, int row);

  // Writes everything queued, looping on short writes and EINTR; G0 ends in ASCII.
  void flush();
  // Bytes for the terminal that are no part of the screen (mode switches, queries): sent ahead
  // of the queued frame in its write, and never dropped with it.
  void carry(std::string_view bytes) { carried_ += bytes; }
  // Forgets what is queued, which stays in the model: the terminal shows something else. Bells
  // stay queued: a refused key rings whatever the screen shows.
  void drop();
  // Queues text alone on a cleared terminal, top-left, in plain colours; the model keeps the
  // screen as it was.
  void overlay(std::string_view text);
  // Queues the whole screen again from the model: the window cleared in the colour of the last
  // erase, every cell, then the cursor and the colour where they were.
  void repaint();

 private:
  // Appends a colour sequence (a select graphic rendition that leaves pen in force), with the
  // bright form of a bold colour added.
  void colour(std::string_view sequence, const Pen& pen);
  // Appends a cursor position on the screen, moved to where the screen sits.
  void position(int col, int row);
  bool moved() const { return !(margins_ == Margins{}); }
  // Appends one character as the terminal's set writes it.
  void character(char32_t ch);
  // Appends a character already looked up in the terminal's set.
  void glyph(const Charset::Glyph& glyph);
  // What switches the terminal's G0 to the DEC special graphics set or back, where it is not
  // so already; nothing where it is. Taken as sent.
  std::string_view dec_switch(bool dec);
  // Appends a run of bytes that each draw a character; code page 850 goes out as it is.
  void characters(std::string_view bytes, ScreenModel::Source source);
  // Appends what one piece of queued bytes is to the terminal.
  void write_piece(const ScreenModel::Piece& piece, ScreenModel::Source source);

  int out_;
  Charset charset_;
  Margins margins_;
  Placement placement_ = Placement::Centred;
  std::string too_small_;      // the notice shown instead of the screen, empty while it fits
  bool dec_graphics_ = false;  // the terminal's G0 is the DEC special graphics set
  std::size_t bells_ = 0;      // queued since the last flush
  Colours colours_ = Colours::Terminal;
  int visible_rows_ = ScreenModel::kRows;  // the last row a window one row short cuts off
  std::string carried_;
  std::string pending_;
  ScreenModel screen_;
  std::array<Charset::Glyph, 128> upper_half_;  // code page 850's bytes 0x80-0xFF as written
};
