// The whole program, from loading to the exit banner.
#pragma once

#include "model/datafiles.h"

// Runs korvent, accepting only data files that pass checks; returns the exit status of a
// normal end. Every start-up failure ends the program with status 1 instead.
int run_korvent(const DataFileChecks& checks);
