// Running another program on korvent's terminal: line mode for it, key mode back afterwards.
#pragma once

#include <string>
#include <vector>

// How a run ended.
struct RunOutcome {
  enum class Kind { Exited, Signalled, NotStarted };
  Kind kind = Kind::Exited;
  int value = 0;  // the exit status, the signal number, or the errno of the failed start
                  // (EISDIR for a directory)
};

// Runs program without a shell, with the terminal in line mode, and waits for it. A script
// without "#!" is run by /bin/sh with the same arguments. The caller's screen output is written
// out first; keys typed during the run are dropped. SIGINT and SIGQUIT are ignored meanwhile;
// SIGTERM and SIGHUP are passed on to the program before korvent ends.
RunOutcome run_in_line_mode(const std::string& program, const std::vector<std::string>& args);
