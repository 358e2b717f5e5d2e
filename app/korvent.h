// The whole program, from loading to the exit banner.
#pragma once

#include <span>

#include "model/datafiles.h"

// Runs korvent with the command line's arguments, accepting only data files that pass checks;
// returns the exit status of a normal end. Every start-up failure ends the program with
// status 1 instead.
int run_korvent(const DataFileChecks& checks, std::span<char* const> args);
