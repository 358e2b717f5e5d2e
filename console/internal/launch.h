// Running another program on the terminal korvent has lent it.
#pragma once

#include <functional>
#include <string>
#include <vector>

#include "console/internal/terminal.h"
#include "console/types.h"

// Runs program with args, without a shell, and waits for it; the loan learns its pid, so that a
// signal that ends korvent meanwhile is passed on to it first. SIGINT and SIGQUIT are ignored
// meanwhile, as system() does. record gets the outcome before any signal that came meanwhile
// may end korvent; one that came to end it ends it then (and run_program does not return).
RunOutcome run_program(const std::string& program, const std::vector<std::string>& args,
                       Terminal::Loan& loan, const std::function<void(const RunOutcome&)>& record);
