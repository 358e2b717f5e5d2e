#include "screens/notice.h"

#include <string>

#include "console/output.h"
#include "console/terminal.h"

namespace {

// Inside the picture's frame, row 22 is empty from column 3 to 78, black behind.
constexpr int kRow = 22;
constexpr int kColumn = 3;
constexpr std::size_t kWidth = 76;

// Writes text in the notice row in the given colour, then puts colour and cursor back, so the
// handler that was drawing goes on as if nothing had come between.
void write_row(std::string_view text, int fg, int bg) {
  const ScreenModel& screen = out_screen();
  ScreenModel::Colour colour = screen.colour();
  int col = screen.cursor_col();
  int row = screen.cursor_row();
  setcolor(fg, bg);
  gotoxy(kColumn, kRow);
  out_raw(text);
  out_restore(colour, col, row);
}

}  // namespace

void show_notice(Session& s, std::string_view text) {
  write_row(text.substr(0, kWidth), 37, 31);
  s.notice_shown = true;
}

int next_key(Session& s) {
  int code = getkey();
  if (s.notice_shown) {
    s.notice_shown = false;
    write_row(std::string(kWidth, ' '), 37, 30);
  }
  return code;
}
