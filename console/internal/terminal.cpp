#include "console/internal/terminal.h"

#include <fcntl.h>
#include <sys/ioctl.h>
#include <unistd.h>

#include <algorithm>
#include <csignal>
#include <cstdlib>
#include <ctime>
#include <utility>

#include "console/internal/sequences.h"
#include "console/internal/signals.h"

namespace {

// The window's size; 0x0 when unknown (no terminal at all, or one that does not say).
winsize window_size(int fd) {
  winsize size{};
  if (ioctl(fd, TIOCGWINSZ, &size) != 0) {
    return winsize{};
  }
  return size;
}

bool size_unknown(int fd) {
  winsize size = window_size(fd);
  return size.ws_col == 0 && size.ws_row == 0;
}

// Started in the background (`korvent &`, then `fg`), korvent would save the shell's modes,
// perhaps a line editor's, as its line mode. So it waits to be in the foreground first, as
// shells do: each SIGTTIN stops it until the shell continues it.
void wait_for_foreground(int fd) {
  for (;;) {
    pid_t owner = tcgetpgrp(fd);
    struct sigaction current {};
    sigaction(SIGTTIN, nullptr, &current);
    if (owner < 0 || owner == getpgrp() || current.sa_handler == SIG_IGN) {
      return;
    }
    kill(0, SIGTTIN);
    if (tcgetpgrp(fd) != getpgrp()) {
      timespec pause{0, 50'000'000L};  // where the stop is discarded, do not spin
      nanosleep(&pause, nullptr);
    }
  }
}

// The exit hook: the terminal as korvent found it.
void hand_back_at_exit() { terminal_safe::hand_back(terminal_safe::Leaving::Exit); }

// Clears O_NONBLOCK, which a program run on the terminal may have left set on the open file
// that korvent shares with it.
void make_blocking(int fd) {
  int flags = fcntl(fd, F_GETFL);
  if (flags >= 0 && (flags & O_NONBLOCK) != 0) {
    fcntl(fd, F_SETFL, flags & ~O_NONBLOCK);
  }
}

}  // namespace

Terminal::Terminal(int input, int output) : input_(input), output_(output) {}

bool Terminal::take(bool mouse) {
  if (isatty(input_) == 0) {
    return false;
  }
  wait_for_foreground(input_);
  SignalShared& shared = signal_shared;
  shared.input = input_;
  shared.output = output_;
  shared.wanted_modes = kBracketedPaste;
  tcgetattr(input_, &shared.saved_attributes);
  if (shared.exit_hook_registered == 0) {
    shared.exit_hook_registered = 1;
    std::atexit(hand_back_at_exit);
  }
  shared.key_attributes = shared.saved_attributes;
  // IXON and IEXTEN off as well, so that Ctrl-Q, Ctrl-S, Ctrl-V and Ctrl-O reach the menu. ISIG
  // off too: a pasted Ctrl-C or Ctrl-Z must stay text; the key reader sends the driver's
  // signals itself for those typed outside a paste, compared on the byte the terminal sent,
  // which the carriage-return mappings would hide (`stty intr ^M` acts on CR).
  shared.key_attributes.c_lflag &= ~static_cast<tcflag_t>(ICANON | ECHO | IEXTEN | ISIG);
  shared.key_attributes.c_iflag &= ~static_cast<tcflag_t>(IXON | ICRNL | INLCR | IGNCR);
  shared.key_attributes.c_cc[VMIN] = 1;
  shared.key_attributes.c_cc[VTIME] = 0;
  shared.phase = kTaken;  // the saved attributes are there for every handler from here on
  install_signal_handling();
  // Asked ahead of the first frame, in its write, and never waited for: the answers come among
  // the keys.
  std::string questions = queries_.at_take(mouse, size_unknown(input_));
  terminal_safe::take_back(terminal_safe::TypedMeanwhile::Drop, questions, &ahead_);
  return true;
}

std::string Terminal::take_ahead() {
  std::string bytes(ahead_.view());
  ahead_.clear();
  return bytes;
}

void Terminal::questions_sent() { queries_.sent(queries::now_ms()); }

void Terminal::follow_answers() {
  queries::ModesDue due = queries_.take_modes_due();
  if (due.keyboard_flag) {
    switch_on(kKeyboardFlag);
  }
  if (due.mouse) {
    switch_on(kMouseReports);
  }
}

std::string_view Terminal::frame_report() const {
  return phase() == kTaken ? queries_.frame_report() : std::string_view();
}

void Terminal::frame_sent(std::size_t frame_bytes) {
  queries_.frame_sent(queries::now_ms(), frame_bytes);
}

int Terminal::driver_signal(int sent_byte) const {
  const termios& line_mode = signal_shared.saved_attributes;
  if (!taken() || sent_byte < 0 || (line_mode.c_lflag & ISIG) == 0) {
    return 0;
  }
  for (auto [index, sig] : {std::pair{VINTR, SIGINT}, {VQUIT, SIGQUIT}, {VSUSP, SIGTSTP}}) {
    cc_t special = line_mode.c_cc[index];
    if (special != _POSIX_VDISABLE && sent_byte == special) {
      return sig;
    }
  }
  return 0;
}

void Terminal::send_as_driver(int sig) const {
  pid_t group = tcgetpgrp(input_);
  if (group <= 0 || kill(-group, sig) != 0) {
    raise(sig);
  }
}

int Terminal::erase_character() const {
  if (!taken()) {
    return -1;
  }
  cc_t erase = signal_shared.saved_attributes.c_cc[VERASE];
  return erase == _POSIX_VDISABLE ? -1 : static_cast<int>(erase);
}

bool Terminal::resume() {
  if (signal_shared.continued == 0) {
    return false;
  }
  signal_shared.continued = 0;
  if (signal_shared.stop_refused != 0) {
    signal_shared.stop_refused = 0;
    stop_refused_ = true;
  }
  queries_.handed_back();  // the stop drained what was on its way
  bool asks = phase() == kStopped && size_unknown(input_);
  std::string questions = asks ? queries_.ask_size() : std::string();
  terminal_safe::take_back(terminal_safe::TypedMeanwhile::Keep, questions, &ahead_);
  return true;
}

void Terminal::follow(Writer& writer) {
  if (std::optional<queries::Size> answered = queries_.take_size()) {
    fit(writer, answered->cols, answered->rows, true);
  }
  if (signal_shared.continued == 0 && signal_shared.resized == 0 && window_checked_) {
    return;
  }
  // The size is asked again after a stop too: a change meanwhile went to the shell.
  bool resumed = resume();
  if (resumed && stop_refused_) {
    writer.cursor_and_pen_unknown();  // moved and reset for a shell that never came
    return;
  }
  if (signal_shared.resized != 0 || !window_checked_ || resumed) {
    signal_shared.resized = 0;
    bool first = !window_checked_;  // at the first read the screen is queued already
    window_checked_ = true;
    winsize size = window_size(input_);
    if (!taken() || size.ws_col != 0 || size.ws_row != 0) {
      fit(writer, size.ws_col, size.ws_row, !first);
    } else if (!first && !resumed) {
      ahead_.add(queries_.ask_size());  // a line that says 0x0 asks; the answer is followed above
    }
  }
}

void Terminal::fit(Writer& writer, int cols, int rows, bool repaint) {
  writer.fit_window(cols, rows, repaint);
  int below = writer.margins().top + ScreenModel::kRows + 1;
  signal_shared.below_screen_row = rows == 0 ? 0 : std::min<int>(below, rows);
}

Terminal::Loan Terminal::lend() { return Loan(*this); }

Terminal::Loan::Loan(Terminal& terminal) : terminal_(terminal) {
  terminal_safe::hand_back(terminal_safe::Leaving::Loan);
}

Terminal::Loan::~Loan() {
  signal_shared.continued = 0;  // the program's own screen stays; nothing of ours to show again
  terminal_.queries_.handed_back();
  make_blocking(terminal_.input_);
  make_blocking(terminal_.output_);
  terminal_safe::take_back(terminal_safe::TypedMeanwhile::Drop);
}

bool Terminal::Loan::job_control() const { return tcgetpgrp(terminal_.input_) == getpgrp(); }

void Terminal::Loan::running(pid_t child, bool own_group) {
  signal_shared.link_group = own_group ? child : 0;
  signal_shared.link_child = child;
}

void Terminal::Loan::ended() {
  signal_shared.link_child = 0;
  signal_shared.link_group = 0;
}

void Terminal::Loan::give_terminal() const {
  if (pid_t job = signal_shared.link_group; job > 0 && job_control()) {
    terminal_safe::set_foreground(job);
  }
}

void Terminal::Loan::take_terminal() const { terminal_safe::take_foreground_from_link_job(); }

void Terminal::Loan::stop_with_job() const {
  if (signal_shared.continued == 0) {
    take_terminal();
    raise(SIGTSTP);
  }
  signal_shared.continued = 0;
  give_terminal();
  if (pid_t job = signal_shared.link_group; job > 0) {
    kill(-job, SIGCONT);
  }
}

int Terminal::Loan::korvent_ending() const { return signal_shared.ending_signal; }

void Terminal::hand_back() {
  terminal_safe::hand_back(terminal_safe::Leaving::LastWords, &ahead_);
  queries_.handed_back();
}
