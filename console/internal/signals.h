// Every way a signal can take the terminal from korvent: the handlers, which turn signals into
// the flags the normal flow follows, or give the terminal back before the end or a stop.
#pragma once

#include <csignal>

// Installs the handlers for every signal that would end or stop the program, continue it or
// change its window.
void install_signal_handling();

// Holds back stop, continue and window changes for as long as it lives, so that none can slip in
// between a look at the flags they set and the wait for input: they arrive in that wait (with
// the mask outside()), which they end.
class HeldSignals {
 public:
  HeldSignals();
  ~HeldSignals();
  HeldSignals(const HeldSignals&) = delete;
  HeldSignals& operator=(const HeldSignals&) = delete;

  const sigset_t& outside() const { return outside_; }

 private:
  sigset_t outside_{};
};

// How long the link program has to end once korvent, being ended, has passed the signal on.
inline constexpr int kLinkProgramGraceMs = 1000;

// Gives the terminal back as a fatal signal does and ends korvent by sig, with its default
// action; from the normal flow, once an ending signal noted during the link program's run has
// been dealt with.
[[noreturn]] void end_by_signal(int sig);

// The signals that can end korvent from outside (every fatal one but the faults of its own
// code), to hold back while the link program's pid is not yet known.
sigset_t ending_signals();
