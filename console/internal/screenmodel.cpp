#include "console/internal/screenmodel.h"

#include <algorithm>
#include <array>
#include <cstring>
#include <type_traits>

#include "encoding/cp850.h"

namespace {

constexpr unsigned char kEsc = 0x1B;

bool is_control(unsigned char byte) { return byte < 0x20 || byte == 0x7F; }
bool is_final(unsigned char byte) { return byte >= 0x40 && byte <= 0x7E; }

// The numbers of a parameter string, an empty one 0; korvent's own sequences have at most four,
// and numbers past the sixteenth are not looked at.
struct Numbers {
  std::array<int, 16> values{};
  std::size_t count = 1;
  int operator[](std::size_t i) const { return i < count ? values[i] : 0; }
};

Numbers numbers(std::string_view params) {
  Numbers n;
  for (char c : params) {
    if (c == ';') {
      n.count = std::min(n.count + 1, n.values.size());
    } else if (c >= '0' && c <= '9') {
      int& value = n.values[n.count - 1];
      value = std::min(value * 10 + (c - '0'), 10000);
    }
  }
  return n;
}

bool is_colour(int sgr) { return (sgr >= 30 && sgr <= 37) || sgr == 39; }

}  // namespace

char32_t ScreenModel::character(unsigned char byte, Source source) {
  if (is_control(byte)) {
    return source == Source::Text ? cp850::control_glyph(byte) : char32_t{byte};
  }
  // Most of a frame is ASCII, the same character in code page 850: no table to look it up in.
  return byte < 0x80 ? char32_t{byte} : cp850::to_unicode(byte);
}

void ScreenModel::feed(std::string_view bytes, Source source, PieceSink* pieces) {
  for (std::size_t i = 0; i < bytes.size();) {
    auto byte = static_cast<unsigned char>(bytes[i]);
    if (!is_control(byte) || source == Source::Text) {
      // Where the first character lands: a wrap waiting from before takes it to the next line.
      Piece run;
      run.wrapped = wrap_pending_;
      run.col = wrap_pending_ ? 1 : col_;
      run.row = wrap_pending_ ? std::min(row_ + 1, kRows) : row_;
      std::size_t first = i;
      put(character(byte, source));  // the first takes a wrap waiting from before
      ++i;
      if (!wrap_pending_) {
        // A frame is thousands of these: the rest of the row goes straight into its cells,
        // and the run ends at the row's end or at a control byte of the design's.
        int room = kColumns - col_ + 1;
        std::size_t end = std::min(bytes.size(), i + static_cast<std::size_t>(room));
        Cell* cell = &cells_[index(col_, row_)];
        std::size_t from = i;
        const Pen pen = pen_;  // held apart: a cell written could otherwise be the pen itself
        for (; i < end; ++i) {
          byte = static_cast<unsigned char>(bytes[i]);
          if (is_control(byte) && source == Source::Design) {
            break;
          }
          *cell++ = Cell{character(byte, source), pen};
        }
        mark_drawn(index(col_, row_), i - from);
        col_ += static_cast<int>(i - from);
        if (col_ > kColumns) {
          col_ = kColumns;
          wrap_pending_ = true;
        }
      }
      if (pieces != nullptr) {
        run.bytes = bytes.substr(first, i - first);
        pieces->take(run);
      }
      continue;
    }
    std::size_t length = 1;
    Piece::Kind kind = Piece::Kind::Control;
    if (byte == kEsc && i + 1 < bytes.size() && bytes[i + 1] == '[') {
      std::size_t end = i + 2;
      while (end < bytes.size() && !is_final(static_cast<unsigned char>(bytes[end]))) {
        ++end;
      }
      if (end < bytes.size()) {
        kind = sequence(bytes.substr(i + 2, end - i - 2), bytes[end]);
      }
      // A sequence cut off at the end passes on unseen, as it came.
      length = std::min(end, bytes.size() - 1) - i + 1;
    } else {
      kind = obey(byte);
    }
    if (pieces != nullptr) {
      pieces->take(Piece{bytes.substr(i, length), kind, false, col_, row_, pen_});
    }
    i += length;
  }
}

ScreenModel::Piece::Kind ScreenModel::sequence(std::string_view params, char final) {
  Numbers values = numbers(params);
  switch (final) {
    case 'm':
      for (std::size_t k = 0; k < values.count; ++k) {
        int v = values[k];
        if (v == 0) {
          pen_ = Pen();
        } else if (v == 1) {
          pen_.bright = true;
        } else if (v == 22) {
          pen_.bright = false;
        } else if (is_colour(v)) {
          pen_.fg = static_cast<Colour>(v);
        } else if (is_colour(v - 10)) {
          pen_.bg = static_cast<Colour>(v - 10);
        }
      }
      return Piece::Kind::Colour;
    case 'H':
    case 'f':
      // A position of 0 counts as 1, and one past the screen as its edge, as terminals take it.
      row_ = std::clamp(values[0], 1, kRows);
      col_ = std::clamp(values.count > 1 ? values[1] : 1, 1, kColumns);
      wrap_pending_ = false;
      return Piece::Kind::Move;
    case 'J':
      if (values[0] == 2) {
        clear_cells();
        cleared_ = pen_;
      }
      return Piece::Kind::Control;
    default: return Piece::Kind::Control;
  }
}

ScreenModel::Piece::Kind ScreenModel::obey(unsigned char control) {
  switch (control) {
    case '\r': col_ = 1; break;
    case '\n':
      // Output keeps the terminal's ONLCR, so a line feed also returns the carriage.
      row_ = std::min(row_ + 1, kRows);
      col_ = 1;
      break;
    case '\b': col_ = std::max(col_ - 1, 1); break;
    default: return Piece::Kind::Control;
  }
  wrap_pending_ = false;
  return Piece::Kind::Move;
}

void ScreenModel::clear_cells() {
  // Two thousand cells: the first is written and then copied onto twice as many each time,
  // a dozen block copies where a loop would write each cell's four fields.
  static_assert(std::is_trivially_copyable_v<Cell>);
  drawn_.set();
  rows_drawn_.set();
  erased_ = true;
  cells_[0] = Cell{U' ', pen_};
  for (std::size_t done = 1; done < cells_.size(); done *= 2) {
    std::memcpy(&cells_[done], cells_.data(), std::min(done, cells_.size() - done) * sizeof(Cell));
  }
}

void ScreenModel::put(char32_t ch) {
  if (wrap_pending_) {
    wrap_pending_ = false;
    col_ = 1;
    row_ = std::min(row_ + 1, kRows);
  }
  cells_[index(col_, row_)] = Cell{ch, pen_};
  mark_drawn(index(col_, row_), 1);
  if (col_ == kColumns) {
    wrap_pending_ = true;
  } else {
    ++col_;
  }
}

void ScreenModel::mark_drawn(std::size_t first, std::size_t count) {
  for (std::size_t i = first; i < first + count; ++i) {
    drawn_.set(i);
  }
  if (count > 0) {
    rows_drawn_.set(first / kColumns);
  }
}

void ScreenModel::frame_taken() {
  drawn_ = {};
  rows_drawn_ = {};
  erased_ = false;
}
