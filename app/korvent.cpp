#include "app/korvent.h"

#include <clocale>

#include "app/modeloop.h"
#include "app/startup.h"
#include "console/output.h"
#include "console/terminal.h"

int run_korvent(const DataFileChecks& checks, std::span<char* const> args) {
  if (std::optional<int> status = answer_options(args)) {
    return *status;
  }
  std::setlocale(LC_CTYPE, "");
  Session session;
  init(session, checks);
  out_set_codeset(locale_codeset());
  start_key_mode();
  reset(session);
  moderun(session);
  clrscr();
  out_raw(exit_banner());
  resetcolor();
  out_flush();
  return 0;
}
