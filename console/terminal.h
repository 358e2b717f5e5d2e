// The terminal on standard input: key mode, key reading, the restore on every way out
// (exit, fatal signals, Ctrl-Z), and line mode for a program started in between.
#pragma once

#include <string>
#include <vector>

// True when the locale's character set is UTF-8 (setlocale must have run).
bool locale_is_utf8();

// False, touching nothing, when standard input is no terminal; otherwise saves the attributes,
// registers their restore at exit, installs the signal handling and switches to key mode.
bool set_input_mode();

// Puts back the attributes saved by set_input_mode. Registered with atexit.
void reset_input_mode();

// The next key code; writes out the queued screen first. Blocks until a key is decided.
int getkey();

// Runs a program without a shell, with the terminal in line mode, and waits for it. The
// caller's screen output is written out first; keys typed during the run are dropped.
void run_in_line_mode(const std::string& program, const std::vector<std::string>& args);
