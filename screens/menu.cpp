#include "screens/menu.h"

#include <optional>
#include <string_view>

#include "console/console.h"
#include "screens/fields.h"
#include "screens/link.h"

namespace {

constexpr int kFirstItem = 1;
constexpr int kLastItem = 14;

// Hot keys of the items 1..14; the Ctrl letters belong to the three S commands.
constexpr int kHotKeys[kEntries] = {0,           'I',         'L',         'A', 'Q', 'U', 'G', 'S',
                                    key::kCtrlL, key::kCtrlQ, key::kCtrlU, 'E', 'H', 'P', 'R'};

int item_of_hot_key(int code) {
  for (int i = kFirstItem; i <= kLastItem; ++i) {
    if (kHotKeys[i] == code) {
      return i;
    }
  }
  return 0;
}

void to_mark(Console& c, int item) { c.gotoxy(column[item], row[item]); }

// A command's line runs from its hot key to the bracket after its mark: from column 4 in the
// left half of the menu, from 39 in the right.
int item_at(int col, int line) {
  for (int i = kFirstItem; i <= kLastItem; ++i) {
    int start = column[i] == column[kFirstItem] ? 4 : 39;
    if (line == row[i] && col >= start && col <= column[i] + 1) {
      return i;
    }
  }
  return 0;
}

// A click on a command acts as its hot key, one on a node field as N or K; the wheel means
// nothing here.
int mouse_in_menu(const key::Mouse& event) {
  if (event.action != key::Mouse::Action::Click) {
    return 0;
  }
  if (int item = item_at(event.col, event.row); item != 0) {
    return kHotKeys[item];
  }
  std::optional<Field> field = field_at(event.col, event.row);
  if (!field) {
    return 0;
  }
  return *field == Field::Name ? 'N' : 'K';
}

// The mode a leaving key leads to; none for a key that stays in the menu.
std::optional<Mode> mode_after(int code) {
  switch (code) {
    case 'N': return Mode::Name;
    case 'K': return Mode::Address;
    case key::kEsc: return Mode::Quit;
    case key::kF1: return Mode::Help;
    default: return std::nullopt;
  }
}

// Delete: every tick taken back at once, those of an earlier visit too, so that a %PAUSE meant
// for one link is not sent to the next (an addition: the design's Delete rang the bell here).
void untick_all(Console& c, Ticks& gl_schalter) {
  for (int item = kFirstItem; item <= kLastItem; ++item) {
    if (gl_schalter[item] != 0) {
      gl_schalter[item] = 0;
      to_mark(c, item);
      c.draw(" ");
    }
  }
}

}  // namespace

void drawscr(const Session& s, Display& d, Mode mode) {
  Console& c = d.console;
  c.clrscr();
  c.gotoxy(0, 0);
  c.draw(std::string_view(s.gl_screen.c_str()));  // a zero byte ends the picture
  note_picture(d);
  if (mode == Mode::Address) {
    drawnode(s, d, Field::Address, s.gl_akaindex);
  } else {
    drawnode(s, d, Field::Name, s.gl_index);
  }
  for (int i = 0; i < kEntries; ++i) {
    to_mark(c, i);
    c.setcolor(s.gl_schalter[i] == 1 ? Colour::Yellow : Colour::White, Colour::Black);
    c.draw(s.gl_schalter[i] == 0 ? " " : "X");
  }
}

Mode switchmodus(Session& s, Display& d, int& cursor) {
  Console& c = d.console;
  Ticks& gl_schalter = s.gl_schalter;
  c.setcolor(Colour::Yellow, Colour::Black);
  to_mark(c, cursor);
  for (;;) {
    int code = d.getkey(Display::Paste::Dropped, mouse_in_menu);
    if (code == key::kSpace) {
      code = kHotKeys[cursor];
    }
    std::optional<Mode> leave_to = mode_after(code);
    if (int item = item_of_hot_key(code); item != 0) {
      cursor = item;
      gl_schalter[item] = gl_schalter[item] == 0 ? 1 : 0;  // one press also clears an old tick
      to_mark(c, item);
      c.draw(gl_schalter[item] == 1 ? "X" : " ");
    } else if (code == key::kUp) {
      cursor = cursor == kFirstItem ? kLastItem : cursor - 1;
    } else if (code == key::kDown) {
      cursor = cursor == kLastItem ? kFirstItem : cursor + 1;
    } else if (code == key::kF10) {
      process(s, d);
    } else if (code == key::kDelete) {
      untick_all(c, gl_schalter);
    } else if (!leave_to) {
      c.beep();
    }
    to_mark(c, cursor);
    if (leave_to) {
      // The help returns to this same stay, so its ticks stay the current ones.
      if (*leave_to != Mode::Help) {
        for (int& flag : gl_schalter) {
          flag = flag == 1 ? 2 : flag;
        }
      }
      return *leave_to;
    }
  }
}
