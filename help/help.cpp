/*
 * Cuts the help text into lines, finds where each topic starts and shows eleven lines at a time.
 * The lines are views into the text that was indexed, so that string must stay alive and unchanged
 * while they are in use. inithelp has to run before help, and the caller draws the frame, since
 * drawpage fills just the inside.
 */
#include "help/help.h"

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <string>

#include "console/keys.h"
#include "console/output.h"
#include "console/terminal.h"
#include "integrity/datafiles.h"

std::vector<std::string_view> gl_row;
int gl_row_nr = 0;
std::array<int, kEntries> gl_thema_pos{};

namespace {

// The page fits inside the frame: 17 - 5 - 1 = 11 rows and 74 - 6 - 1 = 67 columns.
constexpr int kPageLines = 11;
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

// The CRs are overwritten with zero bytes, so a text is indexed once: a second pass would end
// after the first line.
bool index_help(std::string& text) {
  gl_row.clear();
  // A zero byte inside the file ends the text there.
  std::size_t end = std::string_view(text.c_str()).size();
  std::size_t start = 0;
  for (;;) {
    std::size_t cr = text.find('\r', start);
    if (cr == std::string::npos || cr >= end) {
      gl_row.emplace_back(text.data() + start, end - start);
      break;
    }
    text[cr] = '\0';
    gl_row.emplace_back(text.data() + start, cr - start);
    start = cr + 2;  // the byte after each CR is skipped unseen
    if (start > end) {
      // The CR was the text's last byte: the line after it is the empty one at the end.
      gl_row.emplace_back(text.data() + end, 0);
      break;
    }
  }
  gl_row_nr = static_cast<int>(gl_row.size());
  for (int i = 0; i < kEntries; ++i) {
    gl_thema_pos[i] = -1;
    for (int line = 0; line < gl_row_nr; ++line) {
      // The first line that contains the title anywhere wins, even one that just mentions it.
      if (gl_row[line].find(gl_thema[i]) != std::string_view::npos) {
        gl_thema_pos[i] = line;
        break;
      }
    }
    if (gl_thema_pos[i] < 0) {
      return false;
    }
  }
  return true;
}

void inithelp() {
  if (!index_help(gl_help)) {
    std::fputs("Hilfedatei unzulaenglich!", stdout);
    std::exit(1);
  }
}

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

int scroll(int top, int code, int line_count) {
  int last_page = std::max(0, line_count - kPageLines);
  switch (code) {
    case key::kHome: return 0;
    case key::kEnd: return last_page;
    case key::kUp: return top > 0 ? top - 1 : 0;
    case key::kDown: return top < line_count - kPageLines ? top + 1 : top;
    case key::kPgUp: return top > kPageLines ? top - kPageLines : 0;
    // With 30 lines the last page starts at 19: from 7 a page down gives 18, from 8 it gives 19.
    case key::kPgDn: return top < line_count - 2 * kPageLines ? top + kPageLines : last_page;
    default: return top;
  }
}

void drawpage(int top) {
  gotoxy(kLeft + 1, kTop + 1);
  for (int k = 0; k < kPageLines; ++k) {
    int line = top + k;
    if (line < gl_row_nr) {
      std::string_view text = gl_row[line];
      out_raw(text);
      // The blanks wipe what a longer line of the previous page left behind.
      if (text.size() < kLineWidth) {
        out_raw(std::string(kLineWidth - text.size(), ' '));
      }
    } else {
      out_raw(std::string(kLineWidth, ' '));
    }
    gotoxy(kLeft + 1, kTop + 2 + k);
  }
}

void help(int topic) {
  int top = gl_thema_pos[topic];
  drawpage(top);
  for (;;) {
    // getkey writes out the queued screen before it waits, which is what makes the drawn page
    // appear.
    int code = getkey();
    top = scroll(top, code, gl_row_nr);
    drawpage(top);
    if (code == key::kEsc) {
      return;
    }
  }
}
