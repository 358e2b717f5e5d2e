// The terminal on standard input: key mode, key reading, and the restore on every way out
// (exit, fatal signals, Ctrl-Z).
#pragma once

// The name of the locale's character set, such as "UTF-8" (setlocale must have run).
const char* locale_codeset();

// False, touching nothing, when standard input is no terminal; otherwise saves the attributes,
// registers their restore at exit, installs the signal handling and switches to key mode.
// Typed bytes are read in the writer's character set (out_set_codeset).
bool set_input_mode();

// Puts back the attributes saved by set_input_mode. Registered with atexit.
void reset_input_mode();

// The next key code; writes out the queued screen first. Blocks until a key is decided.
int getkey();
