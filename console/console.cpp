#include "console/console.h"

#include <langinfo.h>
#include <poll.h>
#include <sys/ioctl.h>
#include <termios.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <chrono>
#include <csignal>
#include <cstdlib>

#include "console/internal/keydecoder.h"
#include "console/internal/launch.h"
#include "console/internal/screenmodel.h"
#include "console/internal/sequences.h"
#include "console/internal/signals.h"
#include "console/internal/writer.h"

namespace {

using Clock = std::chrono::steady_clock;

// Shown instead of the screen while the window is smaller than it (code page 850).
constexpr std::string_view kWindowTooSmall = "Fenster zu klein: mindestens 80x25 n\x94tig";

constexpr int kDefaultEscWaitMs = 50;

const char* locale_codeset() {
  const char* codeset = nl_langinfo(CODESET);
  return codeset != nullptr ? codeset : "ANSI_X3.4-1968";
}

int esc_wait_from_environment() {
  const char* value = std::getenv("ESCDELAY");
  if (value == nullptr || *value == '\0') {
    return kDefaultEscWaitMs;
  }
  char* end = nullptr;
  long ms = std::strtol(value, &end, 10);
  return (*end != '\0' || ms < 0 || ms > 60000) ? kDefaultEscWaitMs : static_cast<int>(ms);
}

// A window of at least 80x25 shows the screen; an unknown size (0x0, or no terminal at all)
// counts as large enough.
bool window_is_large_enough(int fd) {
  winsize size{};
  if (ioctl(fd, TIOCGWINSZ, &size) != 0 || (size.ws_col == 0 && size.ws_row == 0)) {
    return true;
  }
  return size.ws_col >= ScreenModel::kColumns && size.ws_row >= ScreenModel::kRows;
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

// Holds back stop, continue and window changes while getkey works, so that none can slip in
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

// clrscr's bytes: white on black, then the whole display erased.
std::string clear_screen() {
  return seq::color(Colour::White, Colour::Black) + std::string(seq::kEraseDisplay);
}

KeyDecoder::Options decoder_options(const Charset& charset, int erase) {
  return {esc_wait_from_environment(), charset.kind() == Charset::Kind::Utf8, erase,
          charset.typed_bytes()};
}

}  // namespace

// The writer and the key reader with what it follows of the terminal.
struct Console::Parts {
  Parts(int in, int out, std::string_view codeset)
      : input(in), writer(out, codeset), decoder(decoder_options(writer.charset(), -1)) {}

  // From the normal flow, before each key read: key mode again after a stop, and on a stop, a
  // window change or at the first read, the screen from the model, or the notice instead.
  void follow_terminal();
  // Reads what has arrived into the decoder, waiting at most until it can settle a key.
  void read_input(const DeferredSignals& deferred);

  int input;
  Writer writer;
  KeyDecoder decoder;
  Clock::time_point last_byte;
  bool window_checked = false;
  bool window_fits = true;
};

void Console::Parts::follow_terminal() {
  bool repaint = false;
  if (signal_shared.continued != 0) {
    signal_shared.continued = 0;
    tcsetattr(input, TCSAFLUSH, &signal_shared.key_attributes);
    repaint = true;
  }
  if (signal_shared.resized != 0 || !window_checked) {
    signal_shared.resized = 0;
    repaint = repaint || window_checked;  // at the first read the screen is queued already
    window_checked = true;
    window_fits = window_is_large_enough(input);
  }
  if (!window_fits) {
    writer.drop();
    writer.overlay(kWindowTooSmall);
    writer.flush();
  } else if (repaint) {
    writer.drop();
    writer.repaint();
  }
}

void Console::Parts::read_input(const DeferredSignals& deferred) {
  auto idle = std::chrono::duration_cast<std::chrono::microseconds>(Clock::now() - last_byte);
  int wait = decoder.wait_ms();
  std::chrono::microseconds limit{-1};
  if (wait >= 0) {
    limit = std::max(std::chrono::microseconds{0}, std::chrono::milliseconds{wait} - idle);
  }
  int ready = wait_for_input(input, limit, deferred.outside());
  if (ready < 0) {
    if (errno != EINTR) {
      decoder.close();
    }
    return;
  }
  if (ready == 0) {
    return;  // the wait is over; the decoder settles what it holds
  }
  char bytes[256];
  ssize_t n = read(input, bytes, sizeof bytes);
  if (n > 0) {
    decoder.feed(std::string_view(bytes, static_cast<std::size_t>(n)));
    last_byte = Clock::now();
  } else if (n == 0 || (errno != EINTR && errno != EAGAIN)) {
    decoder.close();  // hang-up or read error: every further key is Esc
  }
}

Console::Console() : Console(STDIN_FILENO, STDOUT_FILENO, locale_codeset()) {}

Console::Console(int input, int output, std::string_view codeset)
    : parts_(std::make_unique<Parts>(input, output, codeset)) {}

Console::~Console() = default;

bool Console::set_input_mode() {
  int input = parts_->input;
  if (isatty(input) == 0) {
    return false;
  }
  SignalShared& shared = signal_shared;
  shared.input = input;
  shared.output = STDOUT_FILENO;
  tcgetattr(input, &shared.saved_attributes);
  shared.have_saved = 1;
  std::atexit(reset_input_mode);
  tcgetattr(input, &shared.key_attributes);
  // IXON and IEXTEN off as well, so that Ctrl-Q, Ctrl-S, Ctrl-V and Ctrl-O reach the menu.
  shared.key_attributes.c_lflag &= ~static_cast<tcflag_t>(ICANON | ECHO | IEXTEN);
  shared.key_attributes.c_iflag &= ~static_cast<tcflag_t>(IXON);
  shared.key_attributes.c_cc[VMIN] = 1;
  shared.key_attributes.c_cc[VTIME] = 0;
  install_signal_handling();
  tcsetattr(input, TCSAFLUSH, &shared.key_attributes);

  cc_t erase = shared.saved_attributes.c_cc[VERASE];
  parts_->decoder = KeyDecoder(decoder_options(
      parts_->writer.charset(), erase == _POSIX_VDISABLE ? -1 : static_cast<int>(erase)));
  return true;
}

int Console::getkey() {
  Parts& p = *parts_;
  DeferredSignals deferred;
  for (;;) {
    if (signal_shared.continued != 0 || signal_shared.resized != 0 || !p.window_checked) {
      p.follow_terminal();
    }
    if (p.window_fits) {
      p.writer.flush();
    } else {
      p.writer.drop();  // kept in the model for the repaint once the window is large enough
    }
    auto idle = std::chrono::duration_cast<std::chrono::milliseconds>(Clock::now() - p.last_byte);
    if (std::optional<int> code = p.decoder.next(static_cast<int>(idle.count()))) {
      return *code;
    }
    p.read_input(deferred);
  }
}

void Console::setcolor(Colour fg, Colour bg) { draw(seq::color(fg, bg)); }

void Console::resetcolor() { draw(seq::kResetAttributes); }

void Console::gotoxy(int x, int y) { draw(seq::cursor(x, y)); }

void Console::clrscr() { draw(clear_screen()); }

void Console::beep() { parts_->writer.bell(); }

void Console::draw(std::string_view bytes) {
  parts_->writer.queue(bytes, ScreenModel::Source::Design);
}

void Console::draw_text(std::string_view text) {
  parts_->writer.queue(text, ScreenModel::Source::Text);
}

void Console::flush() { parts_->writer.flush(); }

Mark Console::mark() const {
  const ScreenModel& screen = parts_->writer.screen();
  return {screen.pen(), screen.cursor_col(), screen.cursor_row()};
}

void Console::restore(const Mark& mark) { parts_->writer.place(mark.pen, mark.col, mark.row); }

const Cell& Console::cell(int col, int row) const { return parts_->writer.screen().at(col, row); }

void Console::put_cell(int col, int row, const Cell& cell) {
  parts_->writer.put_cell(col, row, cell);
}

RunOutcome Console::run(const std::string& program, const std::vector<std::string>& args) {
  parts_->writer.flush();
  return run_in_line_mode(program, args);
}

Picture::Picture(std::string_view bytes) {
  auto model = std::make_unique<ScreenModel>();
  model->feed(clear_screen(), ScreenModel::Source::Design);
  model->feed(bytes, ScreenModel::Source::Design);
  model_ = std::move(model);
}

Picture::~Picture() = default;

const Cell& Picture::at(int col, int row) const { return model_->at(col, row); }
