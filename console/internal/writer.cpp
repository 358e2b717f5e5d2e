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

Writer::Writer(int out, std::string_view codeset) : out_(out), charset_(codeset) {
  // Room for a whole frame at once: grown by doubling, the buffer would touch about twice the
  // memory on its way, and each new page costs more than the bytes written to it.
  pending_.reserve(kFrameRoom);
  for (std::size_t i = 0; i < upper_half_.size(); ++i) {
    upper_half_[i] = charset_.glyph(cp850::to_unicode(static_cast<unsigned char>(0x80 + i)));
  }
}

void Writer::queue(std::string_view bytes, ScreenModel::Source source) {
  // Each piece is written as the model takes it: a frame is hundreds of pieces, and a list of
  // them would be memory touched for nothing.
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

void Writer::write_piece(const ScreenModel::Piece& piece, ScreenModel::Source source) {
  using Kind = ScreenModel::Piece::Kind;
  if ((piece.kind == Kind::Characters || piece.kind == Kind::Move) && piece.row > visible_rows_) {
    return;  // a row the window has not: kept in the model, never written
  }
  switch (piece.kind) {
    case Kind::Characters:
      // Past the screen's last column the terminal's line goes on: the wrap is written.
      if (piece.wrapped && moved()) {
        position(piece.col, piece.row);
      }
      characters(piece.bytes, source);
      break;
    case Kind::Move:
      if (moved()) {
        position(piece.col, piece.row);  // where the model went, from the screen's corner
      } else {
        pending_ += piece.bytes;
      }
      break;
    case Kind::Colour: colour(piece.bytes, piece.pen); break;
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

void Writer::position(int col, int row) {
  pending_ += seq::cursor(col + margins_.left, row + margins_.top);
}

void Writer::characters(std::string_view bytes, ScreenModel::Source source) {
  if (charset_.kind() == Charset::Kind::Cp850 && source == ScreenModel::Source::Design) {
    pending_ += bytes;  // the design's bytes are the terminal's own
    return;
  }
  // A frame is thousands of these bytes, a row at most at a time. Printable ASCII is the same
  // byte in every set: it goes in runs, found eight bytes at a time. The upper half comes from
  // a table made once. Each is written into a block with room for the longest form of every
  // byte (a switch of G0 and four bytes), which is appended once.
  constexpr std::size_t kSwitch = 3;
  static_assert(seq::kDecGraphicsOn.size() == kSwitch && seq::kDecGraphicsOff.size() == kSwitch);
  constexpr std::size_t kGlyph = sizeof(Charset::Glyph::bytes);
  constexpr std::size_t kBytesAtOnce = 128;
  std::array<char, kBytesAtOnce*(kSwitch + kGlyph)> block;
  while (!bytes.empty()) {
    std::string_view part = bytes.substr(0, kBytesAtOnce);
    bytes.remove_prefix(part.size());
    char* out = block.data();
    auto switch_g0 = [this, &out](bool dec) {
      if (std::string_view g0 = dec_switch(dec); !g0.empty()) {
        std::memcpy(out, g0.data(), kSwitch);
        out += kSwitch;
      }
    };
    for (std::size_t i = 0; i < part.size();) {
      if (std::size_t plain = printable_ascii_run(part.substr(i)); plain > 0) {
        switch_g0(false);
        std::memcpy(out, part.data() + i, plain);
        out += plain;
        i += plain;
        continue;
      }
      auto byte = static_cast<unsigned char>(part[i++]);
      Charset::Glyph glyph = byte >= 0x80 ? upper_half_[byte - 0x80]
                                          : charset_.glyph(ScreenModel::character(byte, source));
      switch_g0(glyph.dec);
      std::memcpy(out, glyph.bytes.data(), kGlyph);  // all four: one store
      out += glyph.size;
    }
    pending_.append(block.data(), out);
  }
}

void Writer::character(char32_t ch) { glyph(charset_.glyph(ch)); }

void Writer::glyph(const Charset::Glyph& glyph) {
  pending_ += dec_switch(glyph.dec);
  pending_ += glyph.view();
}

std::string_view Writer::dec_switch(bool dec) {
  if (dec == dec_graphics_) {
    return {};
  }
  dec_graphics_ = dec;
  return dec ? seq::kDecGraphicsOn : seq::kDecGraphicsOff;
}

void Writer::bell() {
  pending_ += seq::kBell;
  ++bells_;
}

void Writer::put_cell(int col, int row, const Cell& cell) {
  place(cell.pen, col, row);
  screen_.put(cell.ch);
  character(cell.ch);
}

void Writer::place(const Pen& pen, int col, int row) {
  queue(seq::sgr(pen), ScreenModel::Source::Design);
  queue(seq::cursor(col, row), ScreenModel::Source::Design);
}

void Writer::flush() {
  // Nothing after korvent's frame, not even a signal's last words, should come out as lines.
  pending_ += dec_switch(false);
  if (!carried_.empty()) {
    pending_.insert(0, carried_);
    carried_.clear();
  }
  write_all(out_, pending_.data(), pending_.size());
  pending_.clear();
  bells_ = 0;
}

void Writer::drop() {
  pending_.clear();
  for (std::size_t i = 0; i < bells_; ++i) {
    pending_ += seq::kBell;
  }
  dec_graphics_ = false;  // the terminal is as the last flush left it: back in ASCII
}

void Writer::overlay(std::string_view text) {
  pending_ += seq::kResetAttributes;
  pending_ += seq::kEraseDisplay;
  pending_ += seq::cursor(1, 1);
  characters(text, ScreenModel::Source::Design);
}

void Writer::fit_window(int cols, int rows, bool repaint_wanted) {
  too_small_ = too_small_notice(cols, rows);
  visible_rows_ = rows == 0 ? ScreenModel::kRows : std::min(rows, ScreenModel::kRows);
  if (!too_small_.empty()) {
    drop();
    overlay(too_small_);
    flush();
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
    repaint_wanted = true;  // what is queued was placed for the window as it was
  }
  if (repaint_wanted) {
    drop();
    repaint();
  }
}

void Writer::repaint() {
  const Pen& cleared = screen_.cleared();
  colour(seq::sgr(cleared), cleared);
  pending_ += seq::kEraseDisplay;
  Pen current = cleared;
  for (int row = 1; row <= visible_rows_; ++row) {
    position(1, row);
    for (int col = 1; col <= ScreenModel::kColumns; ++col) {
      const Cell& cell = screen_.at(col, row);
      if (!(cell.pen == current)) {
        current = cell.pen;
        colour(seq::sgr(current), current);
      }
      character(cell.ch);
    }
  }
  place(screen_.pen(), screen_.cursor_col(), screen_.cursor_row());
}
