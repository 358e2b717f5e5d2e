#include "console/terminal.h"

#include <langinfo.h>
#include <poll.h>
#include <sys/wait.h>
#include <termios.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <chrono>
#include <clocale>
#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <cstring>

#include "console/keydecoder.h"
#include "console/output.h"
#include "console/sequences.h"

namespace {

using Clock = std::chrono::steady_clock;

termios saved_attributes{};
termios key_attributes{};
volatile std::sig_atomic_t have_saved = 0;
volatile std::sig_atomic_t continued = 0;

KeyDecoder* decoder = nullptr;
Clock::time_point last_byte;

int esc_wait_from_environment() {
  const char* value = std::getenv("ESCDELAY");
  if (value == nullptr || *value == '\0') {
    return 50;
  }
  char* end = nullptr;
  long ms = std::strtol(value, &end, 10);
  return (*end != '\0' || ms < 0 || ms > 60000) ? 50 : static_cast<int>(ms);
}

void write_all(const char* data, std::size_t size) {
  while (size > 0) {
    ssize_t n = write(STDOUT_FILENO, data, size);
    if (n < 0 && errno == EINTR) {
      continue;
    }
    if (n <= 0) {
      return;
    }
    data += n;
    size -= static_cast<std::size_t>(n);
  }
}

// Async-signal-safe: restore the terminal, then die of the same signal.
void on_fatal_signal(int sig) {
  if (have_saved != 0) {
    tcsetattr(STDIN_FILENO, TCSANOW, &saved_attributes);
  }
  if (sig != SIGHUP) {
    write_all(seq::kAttributesOff, std::strlen(seq::kAttributesOff));
  }
  std::signal(sig, SIG_DFL);
  std::raise(sig);
}

void install(int sig, void (*handler)(int)) {
  struct sigaction action {};
  action.sa_handler = handler;
  sigemptyset(&action.sa_mask);
  action.sa_flags = 0;  // no SA_RESTART: a blocked poll() returns so getkey() sees the flags
  sigaction(sig, &action, nullptr);
}

void on_continue(int /*sig*/) { continued = 1; }

// Ctrl-Z: hand the terminal back as it was, stop, and note the continue for getkey().
void on_stop(int sig) {
  int saved_errno = errno;
  if (have_saved != 0) {
    tcsetattr(STDIN_FILENO, TCSANOW, &saved_attributes);
  }
  std::signal(sig, SIG_DFL);
  sigset_t set;
  sigemptyset(&set);
  sigaddset(&set, sig);
  sigprocmask(SIG_UNBLOCK, &set, nullptr);
  std::raise(sig);
  install(sig, on_stop);  // runs once we are continued
  continued = 1;
  errno = saved_errno;
}

void install_signal_handling() {
  for (int sig : {SIGINT, SIGTERM, SIGQUIT, SIGHUP}) {
    install(sig, on_fatal_signal);
  }
  install(SIGTSTP, on_stop);
  install(SIGCONT, on_continue);
}

// After a stop: key mode again and the screen as it was, written from the normal flow.
void resume_after_stop() {
  continued = 0;
  tcsetattr(STDIN_FILENO, TCSAFLUSH, &key_attributes);
  const std::string& screen = out_since_clear();
  write_all(screen.data(), screen.size());
}

std::chrono::microseconds elapsed(Clock::time_point since) {
  return std::chrono::duration_cast<std::chrono::microseconds>(Clock::now() - since);
}

// Waits until standard input has a byte or the time is up (negative: no limit). ppoll rather
// than poll, so that the Esc wait ends on time and not up to a millisecond late.
int wait_for_input(std::chrono::microseconds limit) {
  pollfd input{STDIN_FILENO, POLLIN, 0};
  if (limit.count() < 0) {
    return ppoll(&input, 1, nullptr, nullptr);
  }
  timespec timeout{static_cast<time_t>(limit.count() / 1000000),
                   static_cast<long>(limit.count() % 1000000) * 1000};
  return ppoll(&input, 1, &timeout, nullptr);
}

}  // namespace

bool locale_is_utf8() {
  const char* codeset = nl_langinfo(CODESET);
  return codeset != nullptr && std::strcmp(codeset, "UTF-8") == 0;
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
  install_signal_handling();
  tcsetattr(STDIN_FILENO, TCSAFLUSH, &key_attributes);

  cc_t erase = saved_attributes.c_cc[VERASE];
  static KeyDecoder the_decoder({esc_wait_from_environment(), locale_is_utf8(),
                                 erase == _POSIX_VDISABLE ? -1 : static_cast<int>(erase)});
  decoder = &the_decoder;
  return true;
}

void reset_input_mode() {
  if (have_saved != 0) {
    tcsetattr(STDIN_FILENO, TCSANOW, &saved_attributes);
  }
}

int getkey() {
  for (;;) {
    if (continued != 0) {
      resume_after_stop();
    }
    out_flush();
    std::chrono::microseconds idle = elapsed(last_byte);
    if (auto code = decoder->next(static_cast<int>(idle.count() / 1000))) {
      return *code;
    }
    int wait = decoder->wait_ms();
    std::chrono::microseconds limit{-1};
    if (wait >= 0) {
      limit = std::max(std::chrono::microseconds{0}, std::chrono::milliseconds{wait} - idle);
    }
    int ready = wait_for_input(limit);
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

void run_in_line_mode(const std::string& program, const std::vector<std::string>& args) {
  out_flush();
  tcsetattr(STDIN_FILENO, TCSANOW, &saved_attributes);
  struct sigaction ignore {};
  struct sigaction old_int {};
  struct sigaction old_quit {};
  ignore.sa_handler = SIG_IGN;
  sigemptyset(&ignore.sa_mask);
  sigaction(SIGINT, &ignore, &old_int);
  sigaction(SIGQUIT, &ignore, &old_quit);

  std::vector<char*> argv;
  argv.push_back(const_cast<char*>(program.c_str()));
  for (const std::string& arg : args) {
    argv.push_back(const_cast<char*>(arg.c_str()));
  }
  argv.push_back(nullptr);

  pid_t child = fork();
  if (child == 0) {
    std::signal(SIGINT, SIG_DFL);
    std::signal(SIGQUIT, SIG_DFL);
    execv(program.c_str(), argv.data());
    _exit(127);
  }
  if (child > 0) {
    int status = 0;
    while (waitpid(child, &status, 0) < 0 && errno == EINTR) {
    }
  }
  sigaction(SIGINT, &old_int, nullptr);
  sigaction(SIGQUIT, &old_quit, nullptr);
  tcsetattr(STDIN_FILENO, TCSAFLUSH, &key_attributes);
  continued = 0;  // the run's own screen stays; nothing of ours to show again
}
