#include "app/korvent.h"

#include <unistd.h>

#include <clocale>

#include "app/modeloop.h"
#include "app/startup.h"
#include "console/output.h"
#include "console/terminal.h"

int run_korvent(const DataDigests& digests) {
  std::setlocale(LC_CTYPE, "");
  Session session;
  init(session, digests);
  start_key_mode();
  out_set_utf8(isatty(STDOUT_FILENO) != 0 && locale_is_utf8());
  reset(session);
  moderun(session);
  clrscr();
  out_raw(exit_banner());
  out_flush();
  return 0;
}
