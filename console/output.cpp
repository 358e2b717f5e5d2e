#include "console/output.h"

#include <algorithm>
#include <memory>

#include "console/charset.h"
#include "console/cp850.h"
#include "console/sequences.h"
#include "console/tty.h"

namespace {

std::unique_ptr<Charset> charset = std::make_unique<Charset>("IBM850");
bool dec_graphics = false;  // the terminal's G0 is the DEC special graphics set
std::string pending;
ScreenModel screen;

bool is_control(unsigned char byte) { return byte < 0x20 || byte == 0x7F; }

// A character into model and, unless out is null, in the terminal's set into out.
void put(ScreenModel& model, std::string* out, char32_t ch) {
  model.put(ch);
  if (out != nullptr) {
    charset->append(*out, ch, dec_graphics);
  }
}

// Draws bytes into model and, unless out is null, queues them for the terminal: control
// sequences pass through to both alike. A control byte in text is shown as its picture when
// show_controls is set.
void draw(ScreenModel& model, std::string* out, std::string_view bytes, bool show_controls) {
  for (std::size_t i = 0; i < bytes.size(); ++i) {
    auto byte = static_cast<unsigned char>(bytes[i]);
    std::size_t length = 1;
    if (!is_control(byte)) {
      put(model, out, cp850::to_unicode(byte));
      continue;
    }
    if (show_controls) {
      put(model, out, cp850::control_glyph(byte));
      continue;
    }
    if (byte == 0x1B && i + 1 < bytes.size() && bytes[i + 1] == '[') {
      std::size_t end = i + 2;
      while (end < bytes.size() && (bytes[end] < 0x40 || bytes[end] > 0x7E)) {
        ++end;
      }
      if (end < bytes.size()) {
        model.sequence(bytes.substr(i + 2, end - i - 2), bytes[end]);
      }
      length = std::min(end, bytes.size() - 1) - i + 1;
    } else {
      model.control(byte);
    }
    if (out != nullptr) {
      out->append(bytes.substr(i, length));
    }
    i += length - 1;
  }
}

void queue(std::string_view bytes, bool show_controls) {
  draw(screen, &pending, bytes, show_controls);
}

}  // namespace

void out_set_codeset(std::string_view codeset) { charset = std::make_unique<Charset>(codeset); }

const Charset& out_charset() { return *charset; }

void out_raw(std::string_view bytes) { queue(bytes, false); }

void out_text(std::string_view text) { queue(text, true); }

void out_flush() {
  if (dec_graphics) {
    // Nothing after korvent's frame, not even a signal's last words, should come out as lines.
    pending += Charset::kDecGraphicsOff;
    dec_graphics = false;
  }
  tty::write_all(pending.data(), pending.size());
  pending.clear();
}

const std::string& out_pending() { return pending; }

void out_discard() {
  pending.clear();
  screen.reset();
  dec_graphics = false;
}

void out_drop() {
  pending.clear();
  dec_graphics = false;  // the terminal is as the last flush left it: back in ASCII
}

void out_overlay(std::string_view text) {
  pending += seq::kResetAttributes;
  pending += seq::kEraseDisplay;
  pending += seq::cursor(1, 1);
  for (char c : text) {
    charset->append(pending, cp850::to_unicode(static_cast<unsigned char>(c)), dec_graphics);
  }
}

const ScreenModel& out_screen() { return screen; }

ScreenModel model_of(std::string_view bytes) {
  ScreenModel model;
  draw(model, nullptr, bytes, false);
  return model;
}

void out_cell(int col, int row, const ScreenModel::Cell& cell) {
  queue(seq::sgr(cell.colour.fg, cell.colour.bg, cell.colour.bright), false);
  queue(seq::cursor(col, row), false);
  put(screen, &pending, cell.ch);
}

void out_repaint() {
  const ScreenModel::Colour& cleared = screen.cleared();
  pending += seq::sgr(cleared.fg, cleared.bg, cleared.bright);
  pending += seq::kEraseDisplay;
  ScreenModel::Colour current = cleared;
  for (int row = 1; row <= ScreenModel::kRows; ++row) {
    pending += seq::cursor(1, row);
    for (int col = 1; col <= ScreenModel::kColumns; ++col) {
      const ScreenModel::Cell& cell = screen.at(col, row);
      if (!(cell.colour == current)) {
        current = cell.colour;
        pending += seq::sgr(current.fg, current.bg, current.bright);
      }
      charset->append(pending, cell.ch, dec_graphics);
    }
  }
  out_restore(screen.colour(), screen.cursor_col(), screen.cursor_row());
}

void out_restore(const ScreenModel::Colour& colour, int col, int row) {
  queue(seq::sgr(colour.fg, colour.bg, colour.bright), false);
  queue(seq::cursor(col, row), false);
}

void setcolor(int fg, int bg) { out_raw(seq::color(fg, bg)); }

void resetcolor() { out_raw(seq::kResetAttributes); }

void gotoxy(int x, int y) { out_raw(seq::cursor(x, y)); }

void clrscr() {
  setcolor(37, 30);
  out_raw(seq::kEraseDisplay);
}

// The bell is not part of the screen: a repaint does not ring again.
void beep() { pending.append(seq::kBell); }
