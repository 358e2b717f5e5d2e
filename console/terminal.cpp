#include "console/terminal.h"

#include <langinfo.h>
#include <poll.h>
#include <sys/ioctl.h>
#include <termios.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <chrono>
#include <clocale>
#include <csignal>
#include <cstdlib>
#include <cstring>
#include <string_view>

#include "console/keydecoder.h"
#include "console/output.h"
#include "console/tty.h"

namespace tty {

termios saved_attributes{};
termios key_attributes{};
volatile std::sig_atomic_t have_saved = 0;
volatile std::sig_atomic_t continued = 0;
volatile std::sig_atomic_t link_child = 0;
volatile std::sig_atomic_t resized = 0;

}  // namespace tty

namespace {

using tty::continued;
using tty::have_saved;
using tty::key_attributes;
using tty::resized;
using tty::saved_attributes;

using Clock = std::chrono::steady_clock;

KeyDecoder* decoder = nullptr;
Clock::time_point last_byte;
bool window_checked = false;
bool window_fits = true;

// Shown instead of the screen while the window is smaller than it (code page 850).
constexpr std::string_view kWindowTooSmall = "Fenster zu klein: mindestens 80x25 n\x94tig";

int esc_wait_from_environment() {
  const char* value = std::getenv("ESCDELAY");
  if (value == nullptr || *value == '\0') {
    return 50;
  }
  char* end = nullptr;
  long ms = std::strtol(value, &end, 10);
  return (*end != '\0' || ms < 0 || ms > 60000) ? 50 : static_cast<int>(ms);
}

// A window of at least 80x25 shows the screen; an unknown size (0x0) counts as large enough.
bool window_is_large_enough() {
  winsize size{};
  if (ioctl(STDIN_FILENO, TIOCGWINSZ, &size) != 0 || (size.ws_col == 0 && size.ws_row == 0)) {
    return true;
  }
  return size.ws_col >= ScreenModel::kColumns && size.ws_row >= ScreenModel::kRows;
}

// From the normal flow, before each key read: key mode again after a stop, and on a stop, a
// window change or at the first read, the screen from the model, or the notice instead of it.
void follow_terminal() {
  bool repaint = false;
  if (continued != 0) {
    continued = 0;
    tcsetattr(STDIN_FILENO, TCSAFLUSH, &key_attributes);
    repaint = true;
  }
  if (resized != 0 || !window_checked) {
    resized = 0;
    repaint = repaint || window_checked;  // at the first read the screen is queued already
    window_checked = true;
    window_fits = window_is_large_enough();
  }
  if (!window_fits) {
    out_drop();
    out_overlay(kWindowTooSmall);
    out_flush();
  } else if (repaint) {
    out_drop();
    out_repaint();
  }
}

std::chrono::microseconds elapsed(Clock::time_point since) {
  return std::chrono::duration_cast<std::chrono::microseconds>(Clock::now() - since);
}

// Waits until standard input has a byte or the time is up (negative: no limit), with the
// signal mask `during`. ppoll rather than poll, so that the Esc wait ends on time and not up to
// a millisecond late, and so that a signal can only arrive while it waits.
int wait_for_input(std::chrono::microseconds limit, const sigset_t& during) {
  pollfd input{STDIN_FILENO, POLLIN, 0};
  if (limit.count() < 0) {
    return ppoll(&input, 1, nullptr, &during);
  }
  timespec timeout{static_cast<time_t>(limit.count() / 1000000),
                   static_cast<long>(limit.count() % 1000000) * 1000};
  return ppoll(&input, 1, &timeout, &during);
}

// Holds back stop, continue and window changes while getkey() works, so that none can slip in
// between its look at the flags and its wait: they arrive in the wait, which they end.
class DeferredSignals {
 public:
  DeferredSignals() {
    sigset_t deferred;
    sigemptyset(&deferred);
    for (int sig : {SIGTSTP, SIGCONT, SIGWINCH}) {
      sigaddset(&deferred, sig);
    }
    sigprocmask(SIG_BLOCK, &deferred, &outside_);
  }
  ~DeferredSignals() { sigprocmask(SIG_SETMASK, &outside_, nullptr); }
  DeferredSignals(const DeferredSignals&) = delete;
  DeferredSignals& operator=(const DeferredSignals&) = delete;

  const sigset_t& outside() const { return outside_; }

 private:
  sigset_t outside_{};
};

}  // namespace

const char* locale_codeset() {
  const char* codeset = nl_langinfo(CODESET);
  return codeset != nullptr ? codeset : "ANSI_X3.4-1968";
}

bool set_input_mode() {
  if (isatty(STDIN_FILENO) == 0) {
    return false;
  }
  tcgetattr(STDIN_FILENO, &saved_attributes);
  have_saved = 1;
  std::atexit(reset_input_mode);
  tcgetattr(STDIN_FILENO, &key_attributes);
  // IXON and IEXTEN off as well, so that Ctrl-Q, Ctrl-S, Ctrl-V and Ctrl-O reach the menu.
  key_attributes.c_lflag &= ~static_cast<tcflag_t>(ICANON | ECHO | IEXTEN);
  key_attributes.c_iflag &= ~static_cast<tcflag_t>(IXON);
  key_attributes.c_cc[VMIN] = 1;
  key_attributes.c_cc[VTIME] = 0;
  tty::install_signal_handling();
  tcsetattr(STDIN_FILENO, TCSAFLUSH, &key_attributes);

  cc_t erase = saved_attributes.c_cc[VERASE];
  const Charset& charset = out_charset();
  static KeyDecoder the_decoder({esc_wait_from_environment(), charset.kind() == Charset::Kind::Utf8,
                                 erase == _POSIX_VDISABLE ? -1 : static_cast<int>(erase),
                                 charset.typed_bytes()});
  decoder = &the_decoder;
  return true;
}

void reset_input_mode() {
  if (have_saved != 0) {
    tcsetattr(STDIN_FILENO, TCSANOW, &saved_attributes);
  }
}

int getkey() {
  DeferredSignals deferred;
  for (;;) {
    if (continued != 0 || resized != 0 || !window_checked) {
      follow_terminal();
    }
    if (window_fits) {
      out_flush();
    } else {
      out_drop();  // kept in the model for the repaint once the window is large enough
    }
    std::chrono::microseconds idle = elapsed(last_byte);
    if (auto code = decoder->next(static_cast<int>(idle.count() / 1000))) {
      return *code;
    }
    int wait = decoder->wait_ms();
    std::chrono::microseconds limit{-1};
    if (wait >= 0) {
      limit = std::max(std::chrono::microseconds{0}, std::chrono::milliseconds{wait} - idle);
    }
    int ready = wait_for_input(limit, deferred.outside());
    if (ready < 0) {
      if (errno != EINTR) {
        decoder->close();
      }
      continue;
    }
    if (ready == 0) {
      continue;  // the wait is over; the decoder settles what it holds
    }
    char bytes[256];
    ssize_t n = read(STDIN_FILENO, bytes, sizeof bytes);
    if (n > 0) {
      decoder->feed(std::string_view(bytes, static_cast<std::size_t>(n)));
      last_byte = Clock::now();
    } else if (n == 0 || (errno != EINTR && errno != EAGAIN)) {
      decoder->close();  // hang-up or read error: every further key is Esc
    }
  }
}
