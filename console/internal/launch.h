// Running another program on korvent's terminal: line mode for it, key mode back afterwards.
#pragma once

#include <string>
#include <vector>

#include "console/types.h"

// Runs program with args, without a shell, and waits for it. In key mode (signal_shared has
// saved attributes) the terminal is in line mode meanwhile, and keys typed during the run are
// dropped. SIGINT and SIGQUIT are ignored meanwhile; a signal that ends korvent meanwhile is
// passed on to the program first. The caller writes out its screen first.
RunOutcome run_in_line_mode(const std::string& program, const std::vector<std::string>& args);

// Clears O_NONBLOCK, which a program run on the terminal may have left set on the open file
// that korvent shares with it.
void make_blocking(int fd);
