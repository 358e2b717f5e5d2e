#include "screens/menu.h"

#include <optional>
#include <string_view>

#include "console/keys.h"
#include "console/output.h"
#include "screens/fields.h"
#include "screens/link.h"
#include "screens/notice.h"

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

void to_mark(int item) { gotoxy(column[item], row[item]); }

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

}  // namespace

void drawscr(const Session& s, Mode mode) {
  clrscr();
  gotoxy(0, 0);
  out_raw(std::string_view(s.gl_screen.c_str()));  // a zero byte ends the picture
  if (mode == Mode::Address) {
    drawnode(s, Field::Address, s.gl_akaindex);
  } else {
    drawnode(s, Field::Name, s.gl_index);
  }
  for (int i = 0; i < kEntries; ++i) {
    to_mark(i);
    setcolor(s.gl_schalter[i] == 1 ? 33 : 37, 30);
    out_raw(s.gl_schalter[i] == 0 ? " " : "X");
  }
}

Mode switchmodus(Session& s, int& cursor) {
  Ticks& gl_schalter = s.gl_schalter;
  setcolor(33, 30);
  to_mark(cursor);
  for (;;) {
    int code = next_key(s);
    if (code == key::kSpace) {
      code = kHotKeys[cursor];
    }
    std::optional<Mode> leave_to = mode_after(code);
    if (int item = item_of_hot_key(code); item != 0) {
      cursor = item;
      gl_schalter[item] = gl_schalter[item] == 0 ? 1 : 0;  // one press also clears an old tick
      to_mark(item);
      out_raw(gl_schalter[item] == 1 ? "X" : " ");
    } else if (code == key::kUp) {
      cursor = cursor == kFirstItem ? kLastItem : cursor - 1;
    } else if (code == key::kDown) {
      cursor = cursor == kLastItem ? kFirstItem : cursor + 1;
    } else if (code == key::kF10) {
      process(s);
    } else if (!leave_to) {
      beep();
    }
    to_mark(cursor);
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
