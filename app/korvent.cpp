#include "app/korvent.h"

#include <clocale>
#include <cstdlib>
#include <utility>

#include "app/modeloop.h"
#include "app/startup.h"
#include "console/console.h"
#include "model/linklog.h"
#include "screens/display.h"

int run_korvent(const DataFileChecks& checks, std::span<char* const> args) {
  // Before the options: --help is written in the locale's character set.
  std::setlocale(LC_CTYPE, "");
  StartOptions options = answer_options(args);
  if (options.answered) {
    return *options.answered;
  }
  Session session;
  NodeRecords records = init(session, checks);
  if (options.log) {
    session.link_log = link_log_path(std::getenv("XDG_STATE_HOME"), std::getenv("HOME"));
  }
  Console console;
  start_key_mode(console, options);
  Display display(console);
  reset(session, display);
  // A node file that holds nothing, or whose last record was cut short, is said until the next
  // key: every key would ring the bell, or a node be missing, without a word.
  if (std::string notice = node_file_notice(records); !notice.empty()) {
    display.show_notice(notice);
  }
  // The first screen shows no node: it is written before the nodes are put in order, which at
  // a million takes longer than reading them. Keys typed meanwhile wait for the first read.
  display.before_first_key = [&] { arrange(session, std::move(records), console); };
  moderun(session, display);
  console.hand_back();
  console.clrscr();
  console.draw(exit_banner());
  console.resetcolor();
  console.flush();
  return 0;
}
