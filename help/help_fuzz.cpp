// Fuzz target: any bytes as the help text; the index, every scroll key and the page at every
// top line must stay inside the text.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string>

#include "console/keys.h"
#include "console/output.h"
#include "help/help.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  std::string text(reinterpret_cast<const char*>(data), size);
  index_help(text);
  if (gl_row_nr < 1) {
    std::abort();
  }
  const int keys[] = {key::kHome, key::kEnd, key::kUp, key::kDown, key::kPgUp, key::kPgDn};
  for (int top = 0; top < gl_row_nr; ++top) {
    drawpage(top);
    out_discard();
    for (int code : keys) {
      int next = scroll(top, code, gl_row_nr);
      if (next < 0 || (next >= gl_row_nr && next != 0)) {
        std::abort();
      }
    }
  }
  return 0;
}
