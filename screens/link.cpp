#include "screens/link.h"

#include <cerrno>
#include <chrono>
#include <cstdio>
#include <cstring>
#include <ctime>
#include <string>
#include <vector>

#include "console/console.h"
#include "encoding/cp850.h"
#include "model/commands.h"
#include "model/linklog.h"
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

// Local time in ISO 8601 with its offset from UTC: 2026-12-17T08:30:12+01:00.
std::string local_time_now() {
  std::time_t now = std::time(nullptr);
  std::tm local{};
  localtime_r(&now, &local);
  char text[40];
  std::size_t n = std::strftime(text, sizeof text, "%Y-%m-%dT%H:%M:%S%z", &local);
  std::string stamp(text, n);
  if (stamp.size() >= 5) {
    stamp.insert(stamp.size() - 2, ":");  // +0100 as +01:00
  }
  return stamp;
}

// One line of the log: when, to which node, the command line as run, how it ended (the notice
// the screen shows, or status 0) and how long it took, separated by tabs.
std::string log_line(const Session& s, const std::string& when, const std::string& program,
                     const std::vector<std::string>& args, const std::string& notice,
                     std::chrono::steady_clock::duration took) {
  const node_rec& node = s.tables.akt[static_cast<std::size_t>(s.gl_index)];
  std::string command = program;
  for (const std::string& arg : args) {
    command += " " + arg;
  }
  std::string ending = notice.empty() ? "Status 0" : cp850::to_utf8(notice);
  char seconds[32];
  std::snprintf(seconds, sizeof seconds, "%.2f s", std::chrono::duration<double>(took).count());
  return when + "\t" + log_escaped(node.aka.data()) + "\t" +
         log_escaped(cp850::to_utf8(node.name.data())) + "\t" + log_escaped(command) + "\t" +
         log_escaped(ending) + "\t" + seconds;
}

}  // namespace

void process(const Session& s, Display& d) {
  if (s.gl_index == -1) {
    d.console.beep();
    return;
  }
  // Started without a shell, so nothing in the directory's name is interpreted.
  std::string program = host_file(s.pfad + kLinkProgram);
  std::vector<std::string> args = link_arguments(s);
  std::string when = local_time_now();
  auto start = std::chrono::steady_clock::now();
  std::string notice = outcome_notice(d.console.run(program, args));
  if (!s.link_log.empty()) {
    // A log that cannot be written changes nothing else.
    append_log_line(s.link_log, log_line(s, when, program, args, notice,
                                         std::chrono::steady_clock::now() - start));
  }
  if (!notice.empty()) {
    d.show_notice(notice);
  }
}
