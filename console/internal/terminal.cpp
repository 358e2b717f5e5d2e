#include "console/internal/terminal.h"

#include <fcntl.h>
#include <sys/ioctl.h>
#include <unistd.h>

#include <algorithm>
#include <csignal>
#include <cstdlib>
#include <ctime>
#include <string_view>

#include "console/internal/screenmodel.h"
#include "console/internal/sequences.h"
#include "console/internal/signals.h"
#include "console/internal/writeall.h"

namespace {

// Shown instead of the screen while the window is smaller than it (code page 850).
constexpr std::string_view kWindowTooSmall = "Fenster zu klein: mindestens 80x25 n\x94tig";

// The window's size; 0x0 when unknown (no terminal at all, or one that does not say).
winsize window_size(int fd) {
  winsize size{};
  if (ioctl(fd, TIOCGWINSZ, &size) != 0) {
    return winsize{};
  }
  return size;
}

// The notice for a window smaller than 80x25, naming its size; empty for one that shows the
// screen. An unknown size counts as large enough.
std::string too_small_notice(const winsize& size) {
  if ((size.ws_col == 0 && size.ws_row == 0) ||
      (size.ws_col >= ScreenModel::kColumns && size.ws_row >= ScreenModel::kRows)) {
    return {};
  }
  return std::string(kWindowTooSmall) + " (jetzt " + std::to_string(size.ws_col) + "x" +
         std::to_string(size.ws_row) + ")";
}

// The screen in the middle of a window that shows it: half the spare columns and rows before it,
// rounded down.
Writer::Margins centred(const winsize& size) {
  return {std::max(0, (size.ws_col - ScreenModel::kColumns) / 2),
          std::max(0, (size.ws_row - ScreenModel::kRows) / 2)};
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

// How long the start-up query's answers are waited for at most.
constexpr long kAnswersMs = 1000;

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

bool Terminal::take(bool mouse, Placement placement) {
  if (isatty(input_) == 0) {
    return false;
  }
  wait_for_foreground(input_);
  SignalShared& shared = signal_shared;
  shared.input = input_;
  shared.output = output_;
  shared.wanted_modes = kBracketedPaste;
  mouse_allowed_ = mouse;
  placement_ = placement;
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
  // Asked ahead of the first frame and never waited for: the answers come among the keys.
  clock_gettime(CLOCK_MONOTONIC, &shared.answers_deadline);
  shared.answers_deadline.tv_sec += kAnswersMs / 1000;
  shared.answers_outstanding = 1;
  terminal_safe::take_back(terminal_safe::TypedMeanwhile::Drop, seq::kTerminalQuery);
  return true;
}

void Terminal::offer_mouse() {
  if (mouse_allowed_) {
    switch_on(kMouseReports);
  }
}

int Terminal::answers_wait_ms() const {
  if (signal_shared.answers_outstanding == 0) {
    return -1;
  }
  long ms = terminal_safe::ms_until(signal_shared.answers_deadline);
  return ms > 0 ? static_cast<int>(ms) : 0;
}

bool Terminal::answers_outstanding() {
  if (answers_wait_ms() == 0) {
    answers_settled();
  }
  return signal_shared.answers_outstanding != 0;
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
  terminal_safe::take_back(terminal_safe::TypedMeanwhile::Keep);
  return true;
}

void Terminal::follow(Writer& writer) {
  if (signal_shared.continued == 0 && signal_shared.resized == 0 && window_checked_) {
    return;
  }
  bool repaint = resume();
  // The size is asked again after a stop too: a change meanwhile went to the shell.
  if (signal_shared.resized != 0 || !window_checked_ || repaint) {
    signal_shared.resized = 0;
    repaint = repaint || window_checked_;  // at the first read the screen is queued already
    window_checked_ = true;
    winsize size = window_size(input_);
    too_small_ = too_small_notice(size);
    Writer::Margins margins = placement_ == Placement::Centred ? centred(size) : Writer::Margins{};
    if (too_small_.empty() && !(margins == writer.margins())) {
      writer.set_margins(margins);
      repaint = true;  // what is queued was placed for the window as it was
    }
  }
  if (!too_small_.empty()) {
    writer.drop();
    writer.overlay(too_small_);
    writer.flush();
  } else if (repaint) {
    writer.drop();
    writer.repaint();
  }
}

Terminal::Loan Terminal::lend() { return Loan(*this); }

Terminal::Loan::Loan(Terminal& terminal) : terminal_(terminal) {
  terminal_safe::hand_back(terminal_safe::Leaving::Loan);
}

Terminal::Loan::~Loan() {
  signal_shared.continued = 0;  // the program's own screen stays; nothing of ours to show again
  make_blocking(terminal_.input_);
  make_blocking(terminal_.output_);
  terminal_safe::take_back(terminal_safe::TypedMeanwhile::Drop);
}

void Terminal::Loan::running(pid_t child) { signal_shared.link_child = child; }

void Terminal::Loan::ended() { signal_shared.link_child = 0; }

void Terminal::hand_back() { terminal_safe::hand_back(terminal_safe::Leaving::LastWords); }
