// Every way a signal can take the terminal from korvent: each handler gives it back first.
#include "console/internal/signals.h"

#include <poll.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <ctime>
#include <string_view>

#include "console/internal/sequences.h"

SignalShared signal_shared;

namespace {

// The signals whose default action ends the program; each restores the terminal first.
constexpr int kFatalSignals[] = {SIGINT,  SIGTERM, SIGQUIT, SIGHUP,  SIGPIPE,   SIGALRM,
                                 SIGUSR1, SIGUSR2, SIGXCPU, SIGXFSZ, SIGVTALRM, SIGPROF,
                                 SIGABRT, SIGSEGV, SIGBUS,  SIGFPE,  SIGILL};

// How long an ending korvent waits for the link program it passed a signal on to.
constexpr int kChildGraceMs = 1000;

// A few sequences gathered for one write, without the heap, so that handlers can use it.
class SequenceRun {
 public:
  void add(bool wanted, std::string_view bytes) {
    if (wanted && bytes.size() <= sizeof bytes_ - size_) {
      std::memcpy(bytes_ + size_, bytes.data(), bytes.size());
      size_ += bytes.size();
    }
  }
  void write() const { write_all(signal_shared.output, bytes_, size_); }

 private:
  char bytes_[64]{};
  std::size_t size_ = 0;
};

void install(int sig, void (*handler)(int)) {
  struct sigaction action {};
  action.sa_handler = handler;
  sigemptyset(&action.sa_mask);
  action.sa_flags = 0;  // no SA_RESTART: a blocked poll() returns so getkey() sees the flags
  sigaction(sig, &action, nullptr);
}

// The link program would otherwise live on after korvent, writing into the shell: it gets the
// end passed on, and up to a second to go.
void pass_on_to_child(int sig) {
  pid_t child = signal_shared.link_child;
  if (child <= 0 || kill(child, sig) != 0) {
    return;
  }
  timespec tick{0, 10'000'000L};
  for (int waited = 0; waited < kChildGraceMs; waited += 10) {
    if (waitpid(child, nullptr, WNOHANG) != 0) {
      return;
    }
    nanosleep(&tick, nullptr);
  }
}

// Restore the terminal, then die of the same signal: exit statuses and core dumps stay true.
// std::terminate ends here too, through abort() and SIGABRT. The signal may have cut a write
// short anywhere, inside a sequence or with G0 on the line-drawing set: CAN ends the sequence,
// and G0 goes back to ASCII before anything else is said.
void on_fatal_signal(int sig) {
  pass_on_to_child(sig == SIGHUP ? SIGHUP : SIGTERM);
  reset_input_mode();
  if (sig != SIGHUP) {  // a hung-up terminal has nobody left to read it
    write_all(signal_shared.output, seq::kCutShortEnd.data(), seq::kCutShortEnd.size());
    modes_off();
    write_all(signal_shared.output, seq::kAttributesOff.data(), seq::kAttributesOff.size());
  }
  struct sigaction fallback {};
  fallback.sa_handler = SIG_DFL;
  sigemptyset(&fallback.sa_mask);
  sigaction(sig, &fallback, nullptr);
  raise(sig);  // delivered when this handler returns (or at once for a fault)
}

void on_continue(int /*sig*/) { signal_shared.continued = 1; }

void on_resize(int /*sig*/) { signal_shared.resized = 1; }

// Ctrl-Z: hand the terminal back as it was, with plain colours and the cursor on the last line
// so that the shell's words land below korvent's screen; stop, and note the continue for
// getkey().
void on_stop(int sig) {
  int saved_errno = errno;
  modes_off();
  write_all(signal_shared.output, seq::kStopPosition.data(), seq::kStopPosition.size());
  reset_input_mode();
  std::signal(sig, SIG_DFL);
  sigset_t set;
  sigemptyset(&set);
  sigaddset(&set, sig);
  sigprocmask(SIG_UNBLOCK, &set, nullptr);
  raise(sig);
  install(sig, on_stop);  // runs once we are continued
  signal_shared.continued = 1;
  errno = saved_errno;
}

}  // namespace

void install_signal_handling() {
  for (int sig : kFatalSignals) {
    install(sig, on_fatal_signal);
  }
  install(SIGTSTP, on_stop);
  install(SIGCONT, on_continue);
  install(SIGWINCH, on_resize);
}

sigset_t ending_signals() {
  sigset_t set;
  sigemptyset(&set);
  for (int sig : kFatalSignals) {
    if (sig != SIGSEGV && sig != SIGBUS && sig != SIGFPE && sig != SIGILL) {
      sigaddset(&set, sig);
    }
  }
  return set;
}

void reset_input_mode() {
  if (signal_shared.have_saved != 0) {
    tcsetattr(signal_shared.input, TCSANOW, &signal_shared.saved_attributes);
  }
}

void modes_on() {
  if (signal_shared.have_saved != 0 && signal_shared.modes_on == 0) {
    SequenceRun run;
    run.add(signal_shared.keyboard != 0, seq::kKeyboardPush);
    run.add(true, seq::kPasteOn);
    run.add(signal_shared.mouse != 0, seq::kMouseOn);
    signal_shared.modes_on = 1;
    run.write();
  }
}

void modes_off() {
  if (signal_shared.modes_on != 0) {
    signal_shared.modes_on = 0;
    SequenceRun run;
    run.add(signal_shared.keyboard != 0, seq::kKeyboardPop);
    run.add(true, seq::kPasteOff);
    run.add(signal_shared.mouse != 0, seq::kMouseOff);
    run.write();
  }
}

void keyboard_protocol_on() {
  // Marked first: a signal between the two then pops a flag perhaps not yet pushed, which
  // leaves the terminal's stack as empty as it found it.
  signal_shared.keyboard = 1;
  if (signal_shared.modes_on != 0) {
    write_all(signal_shared.output, seq::kKeyboardPush.data(), seq::kKeyboardPush.size());
  }
}

void hand_back_at_exit() {
  modes_off();
  reset_input_mode();
}

void write_all(int fd, const char* data, std::size_t size) {
  while (size > 0) {
    ssize_t n = write(fd, data, size);
    if (n < 0 && errno == EINTR) {
      continue;
    }
    if (n < 0 && errno == EAGAIN) {
      // Someone set O_NONBLOCK on the shared terminal: wait until it takes bytes again.
      pollfd ready{fd, POLLOUT, 0};
      if (poll(&ready, 1, -1) >= 0 || errno == EINTR) {
        continue;
      }
      return;
    }
    if (n <= 0) {
      return;
    }
    data += n;
    size -= static_cast<std::size_t>(n);
  }
}
