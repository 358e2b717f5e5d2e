#include "console/internal/keyreader.h"

#include <poll.h>
#include <termios.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <csignal>
#include <cstddef>
#include <cstdlib>
#include <ctime>
#include <optional>
#include <string>
#include <string_view>
#include <utility>

#include "console/keys.h"

namespace {

using Clock = std::chrono::steady_clock;

constexpr int kDefaultEscWaitMs = 50;

// What next() is told while only the bytes may decide: no wait is over.
constexpr int kBytesAlone = -1;

// A backlog (keys typed while a frame went to a slow terminal) is taken in few reads.
constexpr std::size_t kReadSize = 4096;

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

KeyReader::KeyReader(int input, const Charset& charset)
    : input_(input), charset_(charset), decoder_(decoder_options(charset, -1)) {}

void KeyReader::start(int erase) { decoder_ = KeyDecoder(decoder_options(charset_, erase)); }

void KeyReader::settle_answers(Terminal& terminal) const {
  std::string_view pending = decoder_.pending();
  if (answers::holds_last_answer(pending.data(), pending.size())) {
    terminal.answers_settled();
  }
}

void KeyReader::follow_answers(Terminal& terminal) {
  if (decoder_.keyboard() == KeyDecoder::Keyboard::Protocol) {
    terminal.switch_on(kKeyboardFlag);
  }
  const answers::Learnt& learnt = decoder_.answers();
  if (learnt.in()) {
    terminal.answers_settled();
  }
  if (learnt.in() && !mouse_decided_) {
    mouse_decided_ = true;
    if (learnt.mouse_welcome()) {
      terminal.offer_mouse();
    }
  }
}

int KeyReader::getkey(Writer& writer, Terminal& terminal) {
  DeferredSignals deferred;
  for (;;) {
    terminal.follow(writer);
    decoder_.set_margins(writer.margins().left, writer.margins().top);
    if (terminal.too_small()) {
      writer.drop();  // kept in the model for the repaint once the window is large enough
    }
    writer.flush();
    std::optional<int> code = decoder_.next(kBytesAlone, terminal.answers_outstanding());
    follow_answers(terminal);
    if (!code) {
      // Only a silence could decide now. Bytes that came while korvent was busy (writing a frame
      // to a slow terminal) are no silence: they are read first.
      if (read_arrived()) {
        continue;
      }
      auto silent =
          std::chrono::duration_cast<std::chrono::milliseconds>(Clock::now() - last_byte_);
      code = decoder_.next(static_cast<int>(silent.count()), terminal.answers_outstanding());
      follow_answers(terminal);
    }
    if (!code) {
      wait_and_read(deferred, terminal);
    } else if (int sig = driver_signal(terminal); sig != 0) {
      send_as_driver(sig);  // a stop waits in the deferred set until the next wait for input
    } else if (key::is_mouse(*code) && terminal.too_small()) {
      continue;  // the notice stands: nothing a click could land on is shown
    } else {
      return *code;
    }
  }
}

// Key mode leaves ISIG off, so that a paste's controls stay text, and the keyboard protocol
// sends the interrupt, quit and suspend characters as keys: typed outside a paste, korvent does
// what the driver would have done with the line mode it found, on the byte the terminal sent.
int KeyReader::driver_signal(const Terminal& terminal) const {
  int byte = decoder_.sent_byte();
  if (!terminal.taken() || byte < 0) {
    return 0;
  }
  const termios& line_mode = terminal.line_attributes();
  if ((line_mode.c_lflag & ISIG) == 0) {
    return 0;
  }
  for (auto [index, sig] : {std::pair{VINTR, SIGINT}, {VQUIT, SIGQUIT}, {VSUSP, SIGTSTP}}) {
    cc_t special = line_mode.c_cc[index];
    if (special != _POSIX_VDISABLE && byte == special) {
      return sig;
    }
  }
  return 0;
}

// As the driver sends it: to the terminal's foreground process group, so that a script that
// started korvent stops or ends with it, as its job does.
void KeyReader::send_as_driver(int sig) const {
  pid_t group = tcgetpgrp(input_);
  if (group <= 0 || kill(-group, sig) != 0) {
    raise(sig);
  }
}

bool KeyReader::read_arrived() {
  pollfd input{input_, POLLIN, 0};
  return poll(&input, 1, 0) > 0 && read_into_decoder();
}

// Waits for input at most until the decoder can settle a key by the silence, then reads.
void KeyReader::wait_and_read(const DeferredSignals& deferred, Terminal& terminal) {
  auto silent = std::chrono::duration_cast<std::chrono::microseconds>(Clock::now() - last_byte_);
  int wait = decoder_.wait_ms(terminal.answers_outstanding());
  std::chrono::microseconds limit{-1};
  if (wait >= 0) {
    limit = std::max(std::chrono::microseconds{0}, std::chrono::milliseconds{wait} - silent);
  }
  if (int answers = terminal.answers_wait_ms(); answers >= 0) {
    // Woken when the answers are given up, so that a lone ESC stops waiting for them.
    std::chrono::microseconds until_given_up = std::chrono::milliseconds{answers + 1};
    limit = limit.count() < 0 ? until_given_up : std::min(limit, until_given_up);
  }
  int ready = wait_for_input(input_, limit, deferred.outside());
  if (ready < 0) {
    if (errno != EINTR) {
      decoder_.close();
    }
    return;
  }
  if (ready > 0) {
    read_into_decoder();
  }
  // Otherwise the wait is over; the decoder settles what it holds.
}

bool KeyReader::read_into_decoder() {
  char bytes[kReadSize];
  ssize_t n = read(input_, bytes, sizeof bytes);
  if (n > 0) {
    decoder_.feed(std::string_view(bytes, static_cast<std::size_t>(n)));
    last_byte_ = Clock::now();
    return true;
  }
  if (n == 0 || (errno != EINTR && errno != EAGAIN)) {
    decoder_.close();  // hang-up or read error: every further key is Esc
    return true;
  }
  return false;
}
