#include "console/internal/writer.h"

#include <algorithm>
#include <cstdint>
#include <cstring>

#include "console/internal/sequences.h"
#include "console/internal/writeall.h"
#include "encoding/cp850.h"

namespace {

bool is_printable_ascii(char byte) { return byte >= 0x20 && byte < 0x7F; }

// How many bytes at the start of bytes are printable ASCII. Eight at a time: a byte from 0x80
// up has its high bit, one below 0x20 gets it by the subtraction, 0x7F by the addition; a borrow
// or carry into the next byte happens only past a byte that is flagged already.
std::size_t printable_ascii_run(std::string_view bytes) {
  constexpr std::uint64_t kHighs = 0x8080808080808080U;
  std::size_t n = 0;
  for (std::uint64_t word = 0; n + sizeof word <= bytes.size(); n += sizeof word) {
    std::memcpy(&word, bytes.data() + n, sizeof word);
    if (((word | (word - 0x2020202020202020U) | (word + 0x0101010101010101U)) & kHighs) != 0) {
      break;
    }
  }
  while (n < bytes.size() && is_printable_ascii(bytes[n])) {
    ++n;
  }
  return n;
}

// A full frame in UTF-8 with the bright and direct-colour forms stays below this.
constexpr std::size_t kFrameRoom = std::size_t{16} * 1024;

// Shown instead of the screen while the window is smaller than it (code page 850).
constexpr std::string_view kWindowTooSmall = "Fenster zu klein: mindestens 80x24 n\x94tig";

// Nothing the design draws lies in the screen's last row: a window one row shorter shows it all.
constexpr int kRowsNeeded = ScreenModel::kRows - 1;

// The notice for a window smaller than 80x24, naming its size; empty for one that shows the
// screen. An unknown size counts as large enough.
std::string too_small_notice(int cols, int rows) {
  if ((cols == 0 && rows == 0) || (cols >= ScreenModel::kColumns && rows >= kRowsNeeded)) {
    return {};
  }
  return std::string(kWindowTooSmall) + " (jetzt " + std::to_string(cols) + "x" +
         std::to_string(rows) + "), Esc beendet";
}

}  // namespace

Writer::Writer(int out, std::string_view codeset, Charset::Lines lines)
    : out_(out), charset_(codeset, lines) {
  // Room for a whole frame at once: grown by doubling, the buffer would touch about twice the
  // memory on its way, and each new page costs more than the bytes written to it.
  pending_.reserve(kFrameRoom);
  for (std::size_t i = 0; i < upper_half_.size(); ++i) {
    upper_half_[i] = charset_.glyph(cp850::to_unicode(static_cast<unsigned char>(0x80 + i)));
  }
}

void Writer::queue(std::string_view bytes, ScreenModel::Source source) {
  if (!streaming_) {
    screen_.feed(bytes, source);
    return;
  }
  class Sink final : public ScreenModel::PieceSink {
   public:
    Sink(Writer& writer, ScreenModel::Source source) : writer_(writer), source_(source) {}
    void take(const ScreenModel::Piece& piece) override { writer_.write_piece(piece, source_); }

   private:
    Writer& writer_;
    ScreenModel::Source source_;
  };
  Sink sink(*this, source);
  screen_.feed(bytes, source, &sink);
}

void Writer::pass_through() {
  streaming_ = true;
  margins_ = {};
}

void Writer::write_piece(const ScreenModel::Piece& piece, ScreenModel::Source source) {
  using Kind = ScreenModel::Piece::Kind;
  switch (piece.kind) {
    case Kind::Characters: characters(piece.bytes, source); break;
    case Kind::Colour: colour(piece.bytes, piece.pen); break;
    case Kind::Move:
    case Kind::Control: pending_ += piece.bytes; break;
  }
}

void Writer::colour(std::string_view sequence, const Pen& pen) {
  if (colours_ == Colours::None) {
    pending_ += seq::colourless(pen);
    return;
  }
  pending_ += sequence.substr(0, sequence.size() - 1);
  pending_ += seq::bright_form(pen);
  if (colours_ == Colours::Design) {
    pending_ += seq::direct_form(pen);
  }
  pending_ += sequence.back();
}

void Writer::characters(std::string_view bytes, ScreenModel::Source source) {
  if (charset_.kind() == Charset::Kind::Cp850 && source == ScreenModel::Source::Design) {
    pending_ += bytes;  // the design's bytes are the terminal's own
    return;
  }
  // Printable ASCII is the same byte in every set: it goes in runs, found eight bytes at a
  // time. The upper half comes from a table made once.
  for (std::size_t i = 0; i < bytes.size();) {
    if (std::size_t plain = printable_ascii_run(bytes.substr(i)); plain > 0) {
      pending_ += dec_switch(false);
      pending_.append(bytes.data() + i, plain);
      i += plain;
      continue;
    }
    auto byte = static_cast<unsigned char>(bytes[i++]);
    Charset::Glyph glyph = byte >= 0x80 ? upper_half_[byte - 0x80]
                                        : charset_.glyph(ScreenModel::character(byte, source));
    pending_ += dec_switch(glyph.dec);
    pending_ += glyph.view();
  }
}

std::string_view Writer::dec_switch(bool dec) {
  if (dec == dec_graphics_) {
    return {};
  }
  dec_graphics_ = dec;
  return dec ? seq::kDecGraphicsOn : seq::kDecGraphicsOff;
}

void Writer::bell() {
  if (streaming_) {
    pending_ += seq::kBell;  // in its place among the design's bytes
  } else {
    bell_ = true;
  }
}

void Writer::put_cell(int col, int row, const Cell& cell) {
  place(cell.pen, col, row);
  screen_.put(cell.ch);
  if (streaming_) {
    Charset::Glyph glyph = charset_.glyph(cell.ch);
    pending_ += dec_switch(glyph.dec);
    pending_ += glyph.view();
  }
}

void Writer::place(const Pen& pen, int col, int row) {
  queue(seq::sgr(pen), ScreenModel::Source::Design);
  queue(seq::cursor(col, row), ScreenModel::Source::Design);
}

std::string Writer::take_frame(std::string_view after_change, bool* changed_screen, bool with_pen) {
  std::string frame = std::move(carried_);
  carried_.clear();
  frame.reserve(kFrameRoom);
  bool changed = false;
  if (streaming_) {
    frame += pending_;
    frame += dec_switch(false);
  } else if (!too_small_.empty()) {
    frame += pending_;  // the notice, once
  } else {
    FrameLook look{margins_, visible_rows_, colours_, &charset_, erase_keeps_colour_};
    changed = write_frame(screen_, whole_, look, shown_, frame, with_pen);
    whole_ = false;
    screen_.frame_taken();
  }
  pending_.clear();
  if (bell_) {
    frame += seq::kBell;
    bell_ = false;
  }
  if (changed) {
    frame += after_change;
  }
  if (changed_screen != nullptr) {
    *changed_screen = changed;
  }
  return frame;
}

std::size_t Writer::flush(std::string_view after_change, bool with_pen) {
  bool changed = false;
  std::string frame = take_frame(after_change, &changed, with_pen);
  write_all(out_, frame.data(), frame.size());
  return changed ? frame.size() : 0;
}

void Writer::flush_carried() {
  write_all(out_, carried_.data(), carried_.size());
  carried_.clear();
}

void Writer::overlay(std::string_view text) {
  pending_.clear();
  pending_ += seq::kResetAttributes;
  pending_ += seq::kEraseDisplay;
  pending_ += seq::cursor(1, 1);
  characters(text, ScreenModel::Source::Design);
  pending_ += dec_switch(false);
}

void Writer::fit_window(int cols, int rows, bool repaint_wanted) {
  too_small_ = too_small_notice(cols, rows);
  visible_rows_ = rows == 0 ? ScreenModel::kRows : std::min(rows, ScreenModel::kRows);
  if (!too_small_.empty()) {
    overlay(too_small_);
    shown_.forget();
    whole_ = true;  // once the window is large enough again
    return;
  }
  // In the middle: half the spare columns and rows before the screen, rounded down.
  Margins placed{};
  if (placement_ == Placement::Centred) {
    placed = {std::max(0, (cols - ScreenModel::kColumns) / 2),
              std::max(0, (rows - ScreenModel::kRows) / 2)};
  }
  if (!(placed == margins_)) {
    margins_ = placed;
    repaint_wanted = true;  // what the terminal shows was placed for the window as it was
  }
  if (repaint_wanted) {
    whole_ = true;
  }
}
