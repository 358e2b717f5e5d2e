// korvent: pick a linked node, tick area-manager commands, start the link program.
#include <unistd.h>

#include <clocale>

#include "console/output.h"
#include "console/terminal.h"
#include "core/nodefile.h"
#include "core/spine.h"

int main() {
  std::setlocale(LC_CTYPE, "");
  init();
  set_input_mode();
  out_set_utf8(isatty(STDOUT_FILENO) != 0 && locale_is_utf8());
  reset();
  moderun();
  clrscr();
  out_raw(exit_banner());
  out_flush();
  return 0;
}
