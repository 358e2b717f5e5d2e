// The terminal state that key mode, the signal handlers and the program runner share. Internal
// to console/: the handlers are why it is file-level state and not an object.
#pragma once

#include <termios.h>

#include <csignal>
#include <cstddef>

namespace tty {

extern termios saved_attributes;  // as the terminal was before key mode
extern termios key_attributes;    // key mode
extern volatile std::sig_atomic_t have_saved;
extern volatile std::sig_atomic_t continued;   // set by SIGCONT, handled by getkey()
extern volatile std::sig_atomic_t link_child;  // the program running in line mode, or 0
extern volatile std::sig_atomic_t resized;     // set by SIGWINCH, handled by getkey()

// Writes all bytes to standard output, retrying on EINTR; gives up on a dead terminal.
// Async-signal-safe.
void write_all(const char* data, std::size_t size);

// Installs the handlers for every signal that would end or stop the program.
void install_signal_handling();

}  // namespace tty
