// The state that the signal handlers share with the console: korvent's only mutable
// file-level data, there because a handler can reach nothing else.
#pragma once

#include <termios.h>

#include <csignal>
#include <cstddef>

struct SignalShared {
  int input = 0;  // the terminal's descriptors, fixed before any handler is installed
  int output = 1;
  termios saved_attributes{};  // as the terminal was before key mode
  termios key_attributes{};    // key mode
  volatile std::sig_atomic_t have_saved = 0;
  volatile std::sig_atomic_t continued = 0;   // set by SIGCONT, followed by getkey
  volatile std::sig_atomic_t resized = 0;     // set by SIGWINCH, followed by getkey
  volatile std::sig_atomic_t link_child = 0;  // the program running in line mode, or 0
  volatile std::sig_atomic_t modes_on = 0;    // the modes below are switched on
  volatile std::sig_atomic_t mouse = 0;       // mouse reports belong to the modes
  volatile std::sig_atomic_t keyboard = 0;    // so does the keyboard protocol's flag 1
};

extern SignalShared signal_shared;

// Installs the handlers for every signal that would end or stop the program; each gives the
// terminal back first.
void install_signal_handling();

// The signals that can end korvent from outside (every fatal one but the faults of its own
// code), to hold back while the link program's pid is not yet known.
sigset_t ending_signals();

// Puts back the attributes saved before key mode.
void reset_input_mode();

// The terminal modes korvent asks for while it has the terminal (bracketed paste, mouse reports
// unless left off, the keyboard protocol's flag where the terminal speaks it), switched on
// where it takes the terminal and off wherever it hands it back. Async-signal-safe.
void modes_on();
void modes_off();
// The terminal has said it speaks the keyboard protocol: its flag joins the modes, at once
// when they are on.
void keyboard_protocol_on();

// The exit hook, registered with atexit: the modes off, the saved attributes back.
void hand_back_at_exit();

// Writes all bytes to fd, retrying on EINTR and waiting where the descriptor would block; gives
// up on a dead terminal. Async-signal-safe.
void write_all(int fd, const char* data, std::size_t size);
