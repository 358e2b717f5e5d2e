#include "screens/display.h"

#include <string>
#include <utility>

namespace {

// Inside the picture's frame, row 22 is empty from column 3 to 78, black behind.
constexpr int kNoticeRow = 22;
constexpr int kNoticeColumn = 3;
constexpr std::size_t kNoticeWidth = 76;

// Writes text in the notice row in the given colours, then puts colour and cursor back, so
// the handler that was drawing goes on as if nothing had come between.
void write_notice_row(Console& c, std::string_view text, Colour fg, Colour bg) {
  Mark before = c.mark();
  c.setcolor(fg, bg);
  c.gotoxy(kNoticeColumn, kNoticeRow);
  c.draw(text);
  c.restore(before);
}

// korvent's own words (code page 850), where Ctrl-Z could not stop it.
constexpr std::string_view kStopRefusedNotice =
    "Anhalten (Strg-Z) ist hier nicht m\x94glich: keine Shell mit Jobsteuerung";

}  // namespace

int Display::getkey(Paste paste, const MouseMap& mouse) {
  if (before_first_key) {
    console.flush();
    std::exchange(before_first_key, nullptr)();
  }
  int code = 0;
  do {
    code = console.getkey();
    if (code == key::kStopRefused) {
      show_notice(kStopRefusedNotice);
      code = 0;
    } else if (key::is_pasted(code) && paste == Paste::Dropped) {
      code = 0;
    } else if (key::is_mouse(code)) {
      code = mouse ? mouse(key::mouse_event(code)) : 0;
    }
  } while (code == 0);
  if (notice_shown_) {
    notice_shown_ = false;
    write_notice_row(console, std::string(kNoticeWidth, ' '), Colour::White, Colour::Black);
  }
  return key::is_pasted(code) ? key::unpasted(code) : code;
}

void Display::show_notice(std::string_view text) {
  write_notice_row(console, text.substr(0, kNoticeWidth), Colour::White, Colour::Red);
  notice_shown_ = true;
}
