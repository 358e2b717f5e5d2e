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
  // Each title is searched for in the whole text at once, not line by line: a match lies in
  // the line that holds it unless it began on a byte skipped after a CR (no title holds a zero
  // byte, so none runs over a CR).
  std::string_view whole(text.data(), end);
  auto before_line = [](const char* at, std::string_view line) { return at < line.data(); };
  for (int i = 0; i < kEntries; ++i) {
    std::string_view title = gl_thema[i];
    index.gl_thema_pos[i] = -1;
    for (std::size_t at = whole.find(title); at != std::string_view::npos;
         at = whole.find(title, at + 1)) {
      const char* found = whole.data() + at;
      auto line = std::upper_bound(gl_row.begin(), gl_row.end(), found, before_line) - 1;
      if (found + title.size() <= line->data() + line->size()) {
        index.gl_thema_pos[i] = static_cast<int>(line - gl_row.begin());
        break;
      }
    }
    if (index.gl_thema_pos[i] < 0) {
      return false;
    }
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
