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

// Why a run did not start: "nicht gefunden", "Interpreter /bin/shx nicht gefunden", ...
std::string why_not_started(const RunOutcome& outcome) {
  if (outcome.kind == RunOutcome::Kind::NoInterpreter) {
    return outcome.interpreter.empty() ? "Interpreter nicht gefunden"
                                       : "Interpreter " + outcome.interpreter + " nicht gefunden";
  }
  return start_failure(outcome.value);
}

// The notice for a run that did not go well; empty for one that ended with status 0 (and for
// one during which korvent was ended, which shows nothing more).
std::string outcome_notice(const RunOutcome& outcome) {
  std::string program = kLinkProgram;
  switch (outcome.kind) {
    case RunOutcome::Kind::NotStarted:
      return program + " konnte nicht gestartet werden: " + why_not_started(outcome);
    case RunOutcome::Kind::NoInterpreter:
      // With its name the whole reason would not fit the notice row behind the usual words.
      return outcome.interpreter.empty()
                 ? program + " konnte nicht gestartet werden: " + why_not_started(outcome)
                 : program + ": " + why_not_started(outcome);
    case RunOutcome::Kind::Signalled: {
      const char* name = sigabbrev_np(outcome.value);
      return program + " wurde durch Signal " + std::to_string(outcome.value) +
             (name != nullptr ? std::string(" (SIG") + name + ")" : "") + " beendet";
    }
    case RunOutcome::Kind::StillRunning: return {};
    case RunOutcome::Kind::Exited: break;
  }
  if (outcome.value == 0) {
    return {};
  }
  return program + " endete mit Status " + std::to_string(outcome.value);
}

// How a run ended, as the log says it, in one form for every run: "Status 0", "Signal 15",
// "nicht gestartet: nicht gefunden", with korvent's own end after it where one came.
std::string logged_outcome(const RunOutcome& outcome) {
  std::string text;
  switch (outcome.kind) {
    case RunOutcome::Kind::Exited: text = "Status " + std::to_string(outcome.value); break;
    case RunOutcome::Kind::Signalled: text = "Signal " + std::to_string(outcome.value); break;
    case RunOutcome::Kind::NotStarted:
    case RunOutcome::Kind::NoInterpreter:
      text = "nicht gestartet: " + why_not_started(outcome);
      break;
    case RunOutcome::Kind::StillRunning: text = "l\x84uft noch"; break;
  }
  if (outcome.korvent_ended_by != 0) {
    text += " (korvent beendet durch Signal " + std::to_string(outcome.korvent_ended_by) + ")";
  }
  return text;
}

// The ticked commands by name, in the order of their switches: "%LIST %QUERY", or "-".
std::string ticked_titles(const Session& s) {
  std::string titles;
  for (int i = 0; i < kEntries; ++i) {
    if (s.gl_schalter[i] != 0 && kommando[i][0] != '\0') {
      if (!titles.empty()) {
        titles += ' ';
      }
      titles += gl_thema[i];
    }
  }
  return titles.empty() ? "-" : titles;
}

// Local time in ISO 8601 with its offset from UTC: 2026-12-17T08:30:12+01:00.
std::string local_time_now() {
  std::time_t now = std::time(nullptr);
  std::tm local{};
  localtime_r(&now, &local);
  char text[40];
  std::size_t n = std::strftime(text, sizeof text, "%Y-%m-%dT%H:%M:%S%z", &local);
  if (n >= 5 && n < sizeof text) {  // +0100 as +01:00
    text[n] = text[n - 1];
    text[n - 1] = text[n - 2];
    text[n - 2] = ':';
    ++n;
  }
  return {text, n};
}

// One line of the log, its fields separated by tabs: when, to which node (address, name), the
// commands by name, the command line as run, how it ended and how long it took.
std::string log_line(const Session& s, const std::string& when, const std::string& program,
                     const std::vector<std::string>& args, const RunOutcome& outcome,
                     std::chrono::steady_clock::duration took) {
  node_rec node = s.tables.akt[static_cast<std::size_t>(s.gl_index)];
  std::string command = program;
  for (const std::string& arg : args) {
    command += " " + arg;
  }
  char seconds[32];
  std::snprintf(seconds, sizeof seconds, "%.2f s", std::chrono::duration<double>(took).count());
  std::vector<std::string> fields = {when,
                                     log_escaped(node.aka.data()),
                                     log_escaped(cp850::to_utf8(node.name.data())),
                                     ticked_titles(s),
                                     log_escaped(command),
                                     log_escaped(cp850::to_utf8(logged_outcome(outcome))),
                                     seconds};
  std::string line;
  for (const std::string& field : fields) {
    if (!line.empty()) {
      line += '\t';
    }
    line += field;
  }
  return line;
}

// korvent's own words (code page 850), once a run could not be logged.
constexpr std::string_view kLogFailureNotice =
    "Link-Lauf nicht protokolliert: die Protokolldatei ist nicht schreibbar";

}  // namespace

void process(Session& s, Display& d) {
  if (s.gl_index == -1) {
    d.console.beep();
    return;
  }
  // Started without a shell, so nothing in the directory's name is interpreted.
  std::string program = host_file(s.pfad + kLinkProgram);
  std::vector<std::string> args = link_arguments(s);
  std::string when = local_time_now();
  auto start = std::chrono::steady_clock::now();
  // Recorded before anything else happens, korvent's own end included.
  bool logged = true;
  RunOutcome outcome = d.console.run(program, args, [&](const RunOutcome& ended) {
    if (!s.link_log.empty()) {
      logged = append_log_line(s.link_log, log_line(s, when, program, args, ended,
                                                    std::chrono::steady_clock::now() - start));
    }
  });
  if (std::string notice = outcome_notice(outcome); !notice.empty()) {
    d.show_notice(notice);
  } else if (!logged && !s.link_log_failure_told) {
    // A log that cannot be written changes nothing else; it is said once, the first time.
    s.link_log_failure_told = true;
    d.show_notice(kLogFailureNotice);
  }
}
