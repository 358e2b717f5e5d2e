// Fuzz target: any bytes as the help text; every line must lie inside the text, and every
// scroll key from every top line must stay inside the file.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string>

#include "model/helpindex.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  std::string text(reinterpret_cast<const char*>(data), size);
  HelpIndex index;
  bool complete = inithelp(text, index);
  int line_count = static_cast<int>(index.gl_row.size());
  if (line_count < 1) {
    std::abort();
  }
  for (std::string_view line : index.gl_row) {
    if (line.data() < text.data() || line.data() + line.size() > text.data() + text.size()) {
      std::abort();
    }
  }
  for (int topic = 0; complete && topic < kEntries; ++topic) {
    if (index.gl_thema_pos[topic] < 0 || index.gl_thema_pos[topic] >= line_count) {
      std::abort();
    }
  }
  const Scroll moves[] = {Scroll::Home,     Scroll::End,    Scroll::LineUp,
                          Scroll::LineDown, Scroll::PageUp, Scroll::PageDown};
  for (int top = 0; top < line_count; ++top) {
    for (Scroll how : moves) {
      int next = scroll(top, how, line_count);
      if (next < 0 || (next >= line_count && next != 0)) {
        std::abort();
      }
    }
  }
  return 0;
}
