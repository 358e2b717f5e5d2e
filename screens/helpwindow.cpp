#include "screens/helpwindow.h"

#include <optional>
#include <string>

#include "console/console.h"

namespace {

constexpr int kLineWidth = 67;
constexpr int kLeft = 6;
constexpr int kRight = 74;
constexpr int kTop = 5;
constexpr int kBottom = 17;
constexpr int kWheelLines = 3;  // one step of the mouse wheel

void put_at(Console& c, int x, int y, char byte) {
  c.gotoxy(x, y);
  c.draw(std::string_view(&byte, 1));
}

// How a key moves the window; other keys leave it where it is.
std::optional<Scroll> scroll_of(int code) {
  switch (code) {
    case key::kHome: return Scroll::Home;
    case key::kEnd: return Scroll::End;
    case key::kUp: return Scroll::LineUp;
    case key::kDown: return Scroll::LineDown;
    case key::kPgUp: return Scroll::PageUp;
    case key::kPgDn: return Scroll::PageDown;
    default: return std::nullopt;
  }
}

// The wheel scrolls, handled by help itself; a click outside the frame closes the window.
int mouse_in_help(const key::Mouse& event) {
  if (event.action != key::Mouse::Action::Click) {
    // The event's own code is kept because help still has to tell wheel up from wheel down.
    return key::mouse(event);
  }
  bool inside =
      event.col >= kLeft && event.col <= kRight && event.row >= kTop && event.row <= kBottom;
  // Display::getkey swallows a 0 and waits on, so a click inside never reaches help.
  return inside ? 0 : key::kEsc;
}

}  // namespace

void drawframe(Console& c) {
  put_at(c, kLeft, kTop, '\xC9');
  put_at(c, kRight, kTop, '\xBB');
  put_at(c, kLeft, kBottom, '\xC8');
  put_at(c, kRight, kBottom, '\xBC');
  for (int x = kLeft + 1; x < kRight; ++x) {
    put_at(c, x, kTop, '\xCD');
    put_at(c, x, kBottom, '\xCD');
  }
  for (int y = kTop + 1; y < kBottom; ++y) {
    put_at(c, kLeft, y, '\xBA');
    put_at(c, kRight, y, '\xBA');
  }
}

void drawpage(Console& c, const HelpIndex& index, int top) {
  c.gotoxy(kLeft + 1, kTop + 1);
  int line_count = static_cast<int>(index.gl_row.size());
  for (int k = 0; k < kPageLines; ++k) {
    int line = top + k;
    if (line < line_count) {
      std::string_view text = index.gl_row[line];
      c.draw(text);
      if (text.size() < kLineWidth) {
        c.draw(std::string(kLineWidth - text.size(), ' '));
      }
    } else {
      c.draw(std::string(kLineWidth, ' '));
    }
    c.gotoxy(kLeft + 1, kTop + 2 + k);
  }
  // The cursor where a screen reader or braille display should look: at the start of the
  // window's first text line, not on its frame (an addition to the design).
  c.gotoxy(kLeft + 1, kTop + 1);
}

void help(Display& d, const HelpIndex& index, int topic) {
  int top = index.gl_thema_pos[topic];
  int line_count = static_cast<int>(index.gl_row.size());
  drawpage(d.console, index, top);
  for (;;) {
    int code = d.getkey(Display::Paste::Dropped, mouse_in_help);
    if (std::optional<Scroll> how = scroll_of(code)) {
      top = scroll(top, *how, line_count);
    } else if (key::is_mouse(code)) {
      // mouse_in_help turns clicks into 0 or Esc, so a mouse code here is a wheel step, and one
      // that isn't up is down.
      bool up = key::mouse_event(code).action == key::Mouse::Action::WheelUp;
      for (int step = 0; step < kWheelLines; ++step) {
        top = scroll(top, up ? Scroll::LineUp : Scroll::LineDown, line_count);
      }
    }
    drawpage(d.console, index, top);
    if (code == key::kEsc) {
      return;
    }
  }
}
