#include "console/internal/keyreader.h"

#include <poll.h>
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

#include "console/keys.h"

namespace {

using Clock = std::chrono::steady_clock;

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

// The secondary device attributes' number of GNU screen.
constexpr int kGnuScreen = 83;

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

void KeyReader::start(int erase) {
  decoder_ = KeyDecoder(decoder_options(charset_, erase));
  decoder_.expect_answers();
}

void KeyReader::settle_answers(Terminal& terminal) const {
  std::string_view pending = decoder_.pending();
  if (terminal_safe::holds_attributes_answer(pending.data(), pending.size())) {
    terminal.answers_settled();
  }
}

void KeyReader::follow_answers(Terminal& terminal) {
  if (decoder_.keyboard() == KeyDecoder::Keyboard::Protocol) {
    terminal.switch_on(kKeyboardFlag);
  }
  if (decoder_.answers_outstanding() && terminal.answers_wait_ms() == 0) {
    decoder_.stop_expecting_answers();  // a second without them: they are not coming
  }
  if (!decoder_.answers_outstanding()) {
    terminal.answers_settled();
  }
  const KeyDecoder::Answers& answers = decoder_.answers();
  if (answers.in && !mouse_decided_) {
    mouse_decided_ = true;
    // GNU screen holds a lone ESC while the mouse is reported, and a terminal that says it
    // does not know mode 1006 would send reports korvent cannot read.
    if (answers.secondary != kGnuScreen && answers.sgr_mouse_mode != 0) {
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
    auto idle = std::chrono::duration_cast<std::chrono::milliseconds>(Clock::now() - last_byte_);
    std::optional<int> code = decoder_.next(static_cast<int>(idle.count()));
    follow_answers(terminal);
    if (!code) {
      read_input(deferred, terminal);
    } else if (int sig = driver_signal(*code, terminal); sig != 0) {
      raise(sig);  // a stop waits in the deferred set until the next wait for input
    } else if (key::is_mouse(*code) && terminal.too_small()) {
      continue;  // the notice stands: nothing a click could land on is shown
    } else {
      return *code;
    }
  }
}

// Key mode leaves ISIG off, so that a paste's controls stay text, and the keyboard protocol
// sends the interrupt, quit and suspend characters as keys: typed outside a paste, korvent does
// what the driver would have done.
int KeyReader::driver_signal(int code, const Terminal& terminal) const {
  if (!terminal.taken()) {
    return 0;
  }
  const cc_t* chars = terminal.key_attributes().c_cc;
  for (auto [index, sig] : {std::pair{VINTR, SIGINT}, {VQUIT, SIGQUIT}, {VSUSP, SIGTSTP}}) {
    if (chars[index] != _POSIX_VDISABLE && code == key::plain(chars[index])) {
      return sig;
    }
  }
  return 0;
}

// Reads what has arrived into the decoder, waiting at most until it can settle a key.
void KeyReader::read_input(const DeferredSignals& deferred, const Terminal& terminal) {
  auto idle = std::chrono::duration_cast<std::chrono::microseconds>(Clock::now() - last_byte_);
  int wait = decoder_.wait_ms();
  std::chrono::microseconds limit{-1};
  if (wait >= 0) {
    limit = std::max(std::chrono::microseconds{0}, std::chrono::milliseconds{wait} - idle);
  }
  if (int answers = terminal.answers_wait_ms(); answers >= 0 && decoder_.answers_outstanding()) {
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
