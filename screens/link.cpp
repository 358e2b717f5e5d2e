#include "screens/link.h"

#include <cerrno>
#include <cstring>
#include <string>

#include "console/launch.h"
#include "console/output.h"
#include "model/commands.h"
#include "model/paths.h"
#include "screens/notice.h"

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

void process(Session& s) {
  if (s.gl_index == -1) {
    beep();
    return;
  }
  // Started without a shell, so nothing in the directory's name is interpreted.
  RunOutcome outcome = run_in_line_mode(host_path(s.pfad + kLinkProgram), link_arguments(s));
  if (std::string notice = outcome_notice(outcome); !notice.empty()) {
    show_notice(s, notice);
  }
}
