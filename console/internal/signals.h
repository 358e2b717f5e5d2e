// Every way a signal can take the terminal from korvent: the handlers, which turn signals into
// the flags the normal flow follows, or give the terminal back before the end or a stop.
#pragma once

#include <csignal>

// Installs the handlers for every signal that would end or stop the program, continue it or
// change its window.
void install_signal_handling();

// The signals that can end korvent from outside (every fatal one but the faults of its own
// code), to hold back while the link program's pid is not yet known.
sigset_t ending_signals();
