#include "console/internal/signals.h"

#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <ctime>

#include "console/internal/terminal_safe.h"

namespace {

// The signals whose default action ends the program (signal(7)), the real-time ones apart; each
// gives the terminal back first.
constexpr int kFatalSignals[] = {SIGINT,    SIGTERM, SIGQUIT, SIGHUP,  SIGPIPE,   SIGALRM,
                                 SIGUSR1,   SIGUSR2, SIGXCPU, SIGXFSZ, SIGVTALRM, SIGPROF,
                                 SIGABRT,   SIGSEGV, SIGBUS,  SIGFPE,  SIGILL,    SIGTRAP,
                                 SIGSTKFLT, SIGIO,   SIGPWR,  SIGSYS};
// The ones that stop it: the terminal is handed back first, as for Ctrl-Z.
constexpr int kStopSignals[] = {SIGTSTP, SIGTTIN, SIGTTOU};

// Every signal whose default ends korvent, the real-time ones included.
template <typename Each>
void for_each_ending_signal(Each each) {
  for (int sig : kFatalSignals) {
    each(sig);
  }
  for (int sig = SIGRTMIN; sig <= SIGRTMAX; ++sig) {
    each(sig);
  }
}

// While a handler gives the terminal back, no stop may cut in: a stop signal, or the SIGTTOU
// that a terminal the shell has taken meanwhile sends for tcsetattr (which, held back, goes
// through), would stop korvent in the middle and stop it again once continued.
sigset_t stops_held() {
  sigset_t held;
  sigemptyset(&held);
  for (int sig : kStopSignals) {
    sigaddset(&held, sig);
  }
  return held;
}

void install(int sig, void (*handler)(int)) {
  struct sigaction action {};
  action.sa_handler = handler;
  action.sa_mask = stops_held();
  action.sa_flags = 0;  // no SA_RESTART: a blocked poll() returns so getkey() sees the flags
  sigaction(sig, &action, nullptr);
}

void install_with_info(int sig, void (*handler)(int, siginfo_t*, void*)) {
  struct sigaction action {};
  action.sa_sigaction = handler;
  action.sa_mask = stops_held();
  action.sa_flags = SA_SIGINFO;
  sigaction(sig, &action, nullptr);
}

// A signal for the link program reaches its whole job where it runs as one (the processes it
// started too), else the program.
bool signal_link_job(int sig) {
  pid_t group = signal_shared.link_group;
  pid_t child = signal_shared.link_child;
  if (group > 0) {
    return kill(-group, sig) == 0;
  }
  return child > 0 && kill(child, sig) == 0;
}

// The link program would otherwise live on after korvent, writing into the shell: its job gets
// the end passed on, and up to a second to go.
void pass_on_to_child(int sig) {
  pid_t child = signal_shared.link_child;
  if (child <= 0 || !signal_link_job(sig)) {
    return;
  }
  timespec tick{0, 10'000'000L};
  for (int waited = 0; waited < kLinkProgramGraceMs; waited += 10) {
    if (waitpid(child, nullptr, WNOHANG) != 0) {
      return;
    }
    nanosleep(&tick, nullptr);
  }
}

bool is_fault(int sig) {
  return sig == SIGSEGV || sig == SIGBUS || sig == SIGFPE || sig == SIGILL || sig == SIGTRAP ||
         sig == SIGSYS;
}

// A fault's signal that another process sent (kill, sigqueue) rather than korvent's own code.
bool sent_from_outside(const siginfo_t* info) { return info != nullptr && info->si_code <= 0; }

// Give the terminal back, then die of the same signal: exit statuses and core dumps stay true.
void give_back_and_die(int sig) {
  // A hung-up terminal has no reader left.
  terminal_safe::hand_back(sig == SIGHUP ? terminal_safe::Leaving::HangUp
                                         : terminal_safe::Leaving::Fatal);
  struct sigaction fallback {};
  fallback.sa_handler = SIG_DFL;
  sigemptyset(&fallback.sa_mask);
  sigaction(sig, &fallback, nullptr);
  raise(sig);  // delivered when the handler returns (or at once for a fault)
}

// std::terminate ends here too, through abort() and SIGABRT. While the link program runs, its
// end comes first: it gets the signal passed on, and the normal flow waits for it, records the
// run and then ends korvent (a fault of korvent's own cannot wait for that).
void on_fatal_signal(int sig, siginfo_t* info, void* /*context*/) {
  pid_t child = signal_shared.link_child;
  if (child > 0 && (!is_fault(sig) || sent_from_outside(info))) {
    terminal_safe::note_ending(sig);
    signal_link_job(sig == SIGHUP ? SIGHUP : SIGTERM);
    signal_link_job(SIGCONT);  // a stopped job must run to end
    return;
  }
  pass_on_to_child(sig == SIGHUP ? SIGHUP : SIGTERM);
  give_back_and_die(sig);
}

// A continue that reached korvent alone (kill -CONT) reaches the job it waits for too.
void on_continue(int /*sig*/) {
  signal_link_job(SIGCONT);
  terminal_safe::count_continue();
  terminal_safe::note_continued();
}

void on_resize(int /*sig*/) { terminal_safe::note_resized(); }

// Ctrl-Z: hand the terminal back, stop, and note the continue for the normal flow. While the
// terminal is lent, it is the link program's: nothing is written, and the stop is passed on so
// that the job stops as one, whoever sent it.
void on_stop(int sig) {
  int saved_errno = errno;
  if (signal_shared.link_child > 0) {
    signal_link_job(SIGTSTP);
  } else {
    terminal_safe::hand_back(terminal_safe::Leaving::Stop);
  }
  std::signal(sig, SIG_DFL);
  sigset_t set;
  sigemptyset(&set);
  sigaddset(&set, sig);
  sigprocmask(SIG_UNBLOCK, &set, nullptr);
  int continues = signal_shared.continues;
  raise(sig);
  install(sig, on_stop);  // runs once we are continued
  // Continued without a SIGCONT: the kernel dropped the stop, as it does where no shell
  // controls the job.
  if (signal_shared.continues == continues && signal_shared.link_child == 0) {
    terminal_safe::note_stop_refused();
  }
  terminal_safe::note_continued();
  errno = saved_errno;
}

}  // namespace

HeldSignals::HeldSignals() {
  sigset_t held;
  sigemptyset(&held);
  for (int sig : {SIGTSTP, SIGTTIN, SIGTTOU, SIGCONT, SIGWINCH}) {
    sigaddset(&held, sig);
  }
  sigprocmask(SIG_BLOCK, &held, &outside_);
}

HeldSignals::~HeldSignals() { sigprocmask(SIG_SETMASK, &outside_, nullptr); }

void install_signal_handling() {
  for_each_ending_signal([](int sig) { install_with_info(sig, on_fatal_signal); });
  for (int sig : kStopSignals) {
    install(sig, on_stop);
  }
  install(SIGCONT, on_continue);
  install(SIGWINCH, on_resize);
}

sigset_t ending_signals() {
  sigset_t set;
  sigemptyset(&set);
  for_each_ending_signal([&set](int sig) {
    if (!is_fault(sig)) {
      sigaddset(&set, sig);
    }
  });
  return set;
}

void end_by_signal(int sig) {
  give_back_and_die(sig);
  sigset_t only;
  sigemptyset(&only);
  sigaddset(&only, sig);
  sigprocmask(SIG_UNBLOCK, &only, nullptr);  // the raised signal is delivered here
  _exit(128 + sig);                          // a handled or ignored signal cannot stop the end
}
