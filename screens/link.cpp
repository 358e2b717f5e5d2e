#include "screens/link.h"

#include <cerrno>
#include <cstring>
#include <string>

#include "console/console.h"
#include "model/commands.h"
#include "model/paths.h"

namespace {

// Why the program did not start, in German (code page 850).
const char* start_failure(int error) {
  switch (error) {
    case ENOENT:
    case ENOTDIR:
    case ENAMETOOLONG:
    case ELOOP: return "nicht gefunden";
    case EACCES:
    case EPERM: return "keine Berechtigung";
    default: return "kein ausf\x81hrbares Programm";
  }
}

// The notice for a run that did not go well; empty for one that ended with status 0.
std::string outcome_notice(const RunOutcome& outcome) {
  std::string program = kLinkProgram;
  switch (outcome.kind) {
    case RunOutcome::Kind::NotStarted:
      return program + " konnte nicht gestartet werden: " + start_failure(outcome.value);
    case RunOutcome::Kind::NoInterpreter:
      // With its name the whole reason would not fit the notice row behind the usual words.
      return outcome.interpreter.empty()
                 ? program + " konnte nicht gestartet werden: Interpreter nicht gefunden"
                 : program + ": Interpreter " + outcome.interpreter + " nicht gefunden";
    case RunOutcome::Kind::Signalled: {
      const char* name = sigabbrev_np(outcome.value);
      return program + " wurde durch Signal " + std::to_string(outcome.value) +
             (name != nullptr ? std::string(" (SIG") + name + ")" : "") + " beendet";
    }
    case RunOutcome::Kind::Exited: break;
  }
  if (outcome.value == 0) {
    return {};
  }
  return program + " endete mit Status " + std::to_string(outcome.value);
}

}  // namespace

void process(const Session& s, Display& d) {
  if (s.gl_index == -1) {
    d.console.beep();
    return;
  }
  // Started without a shell, so nothing in the directory's name is interpreted.
  RunOutcome outcome = d.console.run(host_file(s.pfad + kLinkProgram), link_arguments(s));
  if (std::string notice = outcome_notice(outcome); !notice.empty()) {
    d.show_notice(notice);
  }
}
