#include "console/internal/keyreader.h"

#include <poll.h>
#include <sys/ioctl.h>
#include <termios.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <csignal>
#include <cstdlib>
#include <ctime>
#include <string>
#include <string_view>
#include <utility>

#include "console/internal/screenmodel.h"
#include "console/internal/sequences.h"
#include "console/internal/signals.h"
#include "console/keys.h"

namespace {

using Clock = std::chrono::steady_clock;

// Shown instead of the screen while the window is smaller than it (code page 850).
constexpr std::string_view kWindowTooSmall = "Fenster zu klein: mindestens 80x25 n\x94tig";

constexpr int kDefaultEscWaitMs = 50;

int esc_wait_from_environment() {
  const char* value = std::getenv("ESCDELAY");
  if (value == nullptr || *value == '\0') {
    return kDefaultEscWaitMs;
  }
  char* end = nullptr;
  long ms = std::strtol(value, &end, 10);
  return (*end != '\0' || ms < 0 || ms > 60000) ? kDefaultEscWaitMs : static_cast<int>(ms);
}

KeyDecoder::Options decoder_options(const Charset& charset, int erase) {
  return {esc_wait_from_environment(), erase, &charset};
}

// The notice for a window smaller than 80x25, naming its size; empty for one that shows the
// screen. An unknown size (0x0, or no terminal at all) counts as large enough.
std::string too_small_notice(int fd) {
  winsize size{};
  if (ioctl(fd, TIOCGWINSZ, &size) != 0 || (size.ws_col == 0 && size.ws_row == 0) ||
      (size.ws_col >= ScreenModel::kColumns && size.ws_row >= ScreenModel::kRows)) {
    return {};
  }
  return std::string(kWindowTooSmall) + " (jetzt " + std::to_string(size.ws_col) + "x" +
         std::to_string(size.ws_row) + ")";
}

// Waits until fd has a byte or the time is up (negative: no limit), with the signal mask
// `during`. ppoll rather than poll, so that the Esc wait ends on time and not up to a
// millisecond late, and so that a signal can only arrive while it waits.
int wait_for_input(int fd, std::chrono::microseconds limit, const sigset_t& during) {
  pollfd input{fd, POLLIN, 0};
  if (limit.count() < 0) {
    return ppoll(&input, 1, nullptr, &during);
  }
  timespec timeout{static_cast<time_t>(limit.count() / 1000000),
                   static_cast<long>(limit.count() % 1000000) * 1000};
  return ppoll(&input, 1, &timeout, &during);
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

}  // namespace

// Holds back stop, continue and window changes while getkey works, so that none can slip in
// between its look at the flags and its wait: they arrive in the wait, which they end.
class KeyReader::DeferredSignals {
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

KeyReader::KeyReader(int input, int output, const Charset& charset)
    : input_(input), output_(output), decoder_(decoder_options(charset, -1)) {}

bool KeyReader::set_input_mode(const Charset& charset, bool mouse) {
  if (isatty(input_) == 0) {
    return false;
  }
  wait_for_foreground(input_);
  SignalShared& shared = signal_shared;
  shared.input = input_;
  shared.output = output_;
  shared.mouse = mouse ? 1 : 0;
  tcgetattr(input_, &shared.saved_attributes);
  shared.have_saved = 1;
  std::atexit(hand_back_at_exit);
  tcgetattr(input_, &shared.key_attributes);
  // IXON and IEXTEN off as well, so that Ctrl-Q, Ctrl-S, Ctrl-V and Ctrl-O reach the menu.
  shared.key_attributes.c_lflag &= ~static_cast<tcflag_t>(ICANON | ECHO | IEXTEN);
  shared.key_attributes.c_iflag &= ~static_cast<tcflag_t>(IXON);
  shared.key_attributes.c_cc[VMIN] = 1;
  shared.key_attributes.c_cc[VTIME] = 0;
  install_signal_handling();
  tcsetattr(input_, TCSAFLUSH, &shared.key_attributes);
  // Asked ahead of the first frame and never waited for: the answers come among the keys.
  write_all(output_, seq::kKeyboardQuery.data(), seq::kKeyboardQuery.size());
  modes_on();

  cc_t erase = shared.saved_attributes.c_cc[VERASE];
  decoder_ =
      KeyDecoder(decoder_options(charset, erase == _POSIX_VDISABLE ? -1 : static_cast<int>(erase)));
  return true;
}

int KeyReader::getkey(Writer& writer) {
  DeferredSignals deferred;
  for (;;) {
    if (signal_shared.continued != 0 || signal_shared.resized != 0 || !window_checked_) {
      follow_terminal(writer);
    }
    if (!too_small_.empty()) {
      writer.drop();  // kept in the model for the repaint once the window is large enough
    }
    writer.flush();
    auto idle = std::chrono::duration_cast<std::chrono::milliseconds>(Clock::now() - last_byte_);
    std::optional<int> code = decoder_.next(static_cast<int>(idle.count()));
    if (decoder_.keyboard() == KeyDecoder::Keyboard::Protocol && signal_shared.keyboard == 0) {
      keyboard_protocol_on();
    }
    if (!code) {
      read_input(deferred);
    } else if (int sig = driver_signal(*code); sig != 0) {
      raise(sig);  // a stop waits in the deferred set until the next wait for input
    } else {
      return *code;
    }
  }
}

// With ISIG the driver turns the interrupt, quit and suspend characters into signals, so they
// never arrive as bytes; the keyboard protocol sends them as keys instead, and korvent does
// what the driver would have done.
int KeyReader::driver_signal(int code) const {
  if (decoder_.keyboard() != KeyDecoder::Keyboard::Protocol || signal_shared.have_saved == 0) {
    return 0;
  }
  const cc_t* chars = signal_shared.key_attributes.c_cc;
  for (auto [index, sig] : {std::pair{VINTR, SIGINT}, {VQUIT, SIGQUIT}, {VSUSP, SIGTSTP}}) {
    if (chars[index] != _POSIX_VDISABLE && code == key::plain(chars[index])) {
      return sig;
    }
  }
  return 0;
}

// From the normal flow, before each key read: key mode again after a stop, and on a stop, a
// window change or at the first read, the screen from the model, or the notice instead.
void KeyReader::follow_terminal(Writer& writer) {
  bool repaint = false;
  if (signal_shared.continued != 0) {
    signal_shared.continued = 0;
    if (signal_shared.have_saved != 0) {
      tcsetattr(input_, TCSAFLUSH, &signal_shared.key_attributes);
      modes_on();
    }
    repaint = true;
  }
  // The size is asked again after a stop too: a change meanwhile went to the shell.
  if (signal_shared.resized != 0 || !window_checked_ || repaint) {
    signal_shared.resized = 0;
    repaint = repaint || window_checked_;  // at the first read the screen is queued already
    window_checked_ = true;
    too_small_ = too_small_notice(input_);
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

// Reads what has arrived into the decoder, waiting at most until it can settle a key.
void KeyReader::read_input(const DeferredSignals& deferred) {
  auto idle = std::chrono::duration_cast<std::chrono::microseconds>(Clock::now() - last_byte_);
  int wait = decoder_.wait_ms();
  std::chrono::microseconds limit{-1};
  if (wait >= 0) {
    limit = std::max(std::chrono::microseconds{0}, std::chrono::milliseconds{wait} - idle);
  }
  int ready = wait_for_input(input_, limit, deferred.outside());
  if (ready < 0) {
    if (errno != EINTR) {
      decoder_.close();
    }
    return;
  }
  if (ready == 0) {
    return;  // the wait is over; the decoder settles what it holds
  }
  char bytes[256];
  ssize_t n = read(input_, bytes, sizeof bytes);
  if (n > 0) {
    decoder_.feed(std::string_view(bytes, static_cast<std::size_t>(n)));
    last_byte_ = Clock::now();
  } else if (n == 0 || (errno != EINTR && errno != EAGAIN)) {
    decoder_.close();  // hang-up or read error: every further key is Esc
  }
}
