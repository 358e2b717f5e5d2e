#include "screens/helpwindow.h"

#include <string>

#include "console/keys.h"
#include "console/output.h"
#include "console/terminal.h"

namespace {

constexpr int kLineWidth = 67;
constexpr int kLeft = 6;
constexpr int kRight = 74;
constexpr int kTop = 5;
constexpr int kBottom = 17;

void put_at(int x, int y, char byte) {
  gotoxy(x, y);
  out_raw(std::string_view(&byte, 1));
}

}  // namespace

void drawframe() {
  put_at(kLeft, kTop, '\xC9');
  put_at(kRight, kTop, '\xBB');
  put_at(kLeft, kBottom, '\xC8');
  put_at(kRight, kBottom, '\xBC');
  for (int x = kLeft + 1; x < kRight; ++x) {
    put_at(x, kTop, '\xCD');
    put_at(x, kBottom, '\xCD');
  }
  for (int y = kTop + 1; y < kBottom; ++y) {
    put_at(kLeft, y, '\xBA');
    put_at(kRight, y, '\xBA');
  }
}

void drawpage(const HelpIndex& index, int top) {
  gotoxy(kLeft + 1, kTop + 1);
  int line_count = static_cast<int>(index.gl_row.size());
  for (int k = 0; k < kPageLines; ++k) {
    int line = top + k;
    if (line < line_count) {
      std::string_view text = index.gl_row[line];
      out_raw(text);
      if (text.size() < kLineWidth) {
        out_raw(std::string(kLineWidth - text.size(), ' '));
      }
    } else {
      out_raw(std::string(kLineWidth, ' '));
    }
    gotoxy(kLeft + 1, kTop + 2 + k);
  }
}

void help(const HelpIndex& index, int topic) {
  int top = index.gl_thema_pos[topic];
  int line_count = static_cast<int>(index.gl_row.size());
  drawpage(index, top);
  for (;;) {
    int code = getkey();
    top = scroll(top, code, line_count);
    drawpage(index, top);
    if (code == key::kEsc) {
      return;
    }
  }
}
