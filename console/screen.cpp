#include "console/screen.h"

#include <algorithm>
#include <vector>

namespace {

// The numbers of a parameter string; an empty one is 0.
std::vector<int> numbers(std::string_view params) {
  std::vector<int> values(1, 0);
  for (char c : params) {
    if (c == ';') {
      values.push_back(0);
    } else if (c >= '0' && c <= '9') {
      values.back() = std::min(values.back() * 10 + (c - '0'), 10000);
    }
  }
  return values;
}

}  // namespace

void ScreenModel::sequence(std::string_view params, char final) {
  std::vector<int> values = numbers(params);
  switch (final) {
    case 'm':
      for (int v : values) {
        if (v == 0) {
          colour_ = Colour();
        } else if (v == 1) {
          colour_.bright = true;
        } else if (v == 22) {
          colour_.bright = false;
        } else if ((v >= 30 && v <= 37) || v == 39) {
          colour_.fg = v;
        } else if ((v >= 40 && v <= 47) || v == 49) {
          colour_.bg = v;
        }
      }
      break;
    case 'H':
    case 'f':
      // A position of 0 counts as 1, and one past the screen as its edge, as terminals take it.
      row_ = std::clamp(values[0], 1, kRows);
      col_ = std::clamp(values.size() > 1 ? values[1] : 1, 1, kColumns);
      wrap_pending_ = false;
      break;
    case 'J':
      if (values[0] == 2) {
        cells_.fill(Cell{U' ', colour_});
        cleared_ = colour_;
      }
      break;
    default: break;
  }
}

void ScreenModel::control(unsigned char byte) {
  switch (byte) {
    case '\r':
      col_ = 1;
      wrap_pending_ = false;
      break;
    case '\n':
      // Output keeps the terminal's ONLCR, so a line feed also returns the carriage.
      row_ = std::min(row_ + 1, kRows);
      col_ = 1;
      wrap_pending_ = false;
      break;
    case '\b':
      col_ = std::max(col_ - 1, 1);
      wrap_pending_ = false;
      break;
    default: break;
  }
}

void ScreenModel::put(char32_t ch) {
  if (wrap_pending_) {
    wrap_pending_ = false;
    col_ = 1;
    row_ = std::min(row_ + 1, kRows);
  }
  cells_[index(col_, row_)] = Cell{ch, colour_};
  if (col_ == kColumns) {
    wrap_pending_ = true;
  } else {
    ++col_;
  }
}
