#include "model/helpindex.h"

#include <algorithm>

bool inithelp(std::string& text, HelpIndex& index) {
  std::vector<std::string_view>& gl_row = index.gl_row;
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
  for (int i = 0; i < kEntries; ++i) {
    auto holds_title = [i](std::string_view line) {
      return line.find(gl_thema[i]) != std::string_view::npos;
    };
    auto first = std::find_if(gl_row.begin(), gl_row.end(), holds_title);
    if (first == gl_row.end()) {
      index.gl_thema_pos[i] = -1;
      return false;
    }
    index.gl_thema_pos[i] = static_cast<int>(first - gl_row.begin());
  }
  return true;
}

int scroll(int top, Scroll how, int line_count) {
  int last_page = std::max(0, line_count - kPageLines);
  switch (how) {
    case Scroll::Home: return 0;
    case Scroll::End: return last_page;
    case Scroll::LineUp: return top > 0 ? top - 1 : 0;
    case Scroll::LineDown: return top < line_count - kPageLines ? top + 1 : top;
    case Scroll::PageUp: return top > kPageLines ? top - kPageLines : 0;
    case Scroll::PageDown: return top < line_count - 2 * kPageLines ? top + kPageLines : last_page;
  }
  return top;
}
