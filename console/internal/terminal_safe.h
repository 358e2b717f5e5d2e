// The terminal's state as the signal handlers share it, and the steps a handler may take with
// it. Everything declared here is async-signal-safe: no heap, no locks, no stdio; only write,
// tcsetattr and plain stores. The normal flow's verbs are Terminal's (terminal.h); the two
// files are the only writers of signal_shared, but for the answers awaited (queries.h).
#pragma once

#include <termios.h>

#include <csignal>
#include <cstddef>
#include <ctime>
#include <string_view>

#include "console/internal/queries.h"

// The modes korvent asks of the terminal while it has it, one bit each. A new mode is one bit
// here and one row in the table of their sequences (terminal_safe.cpp).
enum TerminalMode : int {
  kKeyboardFlag = 1,    // the keyboard protocol's flag 1, once the terminal says it speaks it
  kBracketedPaste = 2,  // pasted text marked, so that it is never taken for keys
  kMouseReports = 4,    // presses and the wheel, unless left off
};

// Where the terminal stands. Its life:
//
//   not taken --take--> taken --lend--> lent --loan ends--> taken
//                         |  \--Ctrl-Z--> stopped --continued--> taken
//                         \--last words, exit hook, fatal signal--> handed back
enum TerminalPhase : int { kNotTaken, kTaken, kLent, kStopped, kHandedBack };

// korvent's only mutable file-level data, there because a handler can reach nothing else.
struct SignalShared {
  int input = 0;  // the terminal's descriptors, fixed before any handler is installed
  int output = 1;
  termios saved_attributes{};  // as the terminal was before key mode
  termios key_attributes{};    // key mode
  // A TerminalPhase. Past kNotTaken, saved_attributes hold the terminal as korvent found it.
  volatile std::sig_atomic_t phase = kNotTaken;
  volatile std::sig_atomic_t exit_hook_registered = 0;
  volatile std::sig_atomic_t wanted_modes = 0;  // TerminalMode bits
  volatile std::sig_atomic_t modes_active = 0;  // the wanted modes are switched on
  volatile std::sig_atomic_t continued = 0;     // set by SIGCONT, followed before each key
  volatile std::sig_atomic_t continues = 0;  // SIGCONTs received: a stop that got none was dropped
  volatile std::sig_atomic_t stop_refused = 0;  // a stop was dropped, followed before each key
  volatile std::sig_atomic_t resized = 0;       // set by SIGWINCH, followed before each key
  volatile std::sig_atomic_t link_child = 0;    // the program the terminal is lent to, or 0
  // Its job's process group while it runs as a job of its own (korvent had the terminal's
  // foreground), else 0: what ends, stops or continues korvent reaches the whole job.
  volatile std::sig_atomic_t link_group = 0;
  // The window's row just below korvent's screen (its last row where there is none below), 0
  // while the window's size is unknown: where a fatal signal leaves the cursor.
  volatile std::sig_atomic_t below_screen_row = 0;
  // A signal that came to end korvent while the link program ran: korvent ends by it once the
  // run is recorded.
  volatile std::sig_atomic_t ending_signal = 0;
  // The terminal's answers still on their way, for the drain at a hand-back; written by the
  // queries module alone.
  queries::AwaitedAnswers awaited;
};

extern SignalShared signal_shared;

namespace terminal_safe {

// A few sequences gathered for one write, without the heap: what a hand-back or take-back
// writes, or gives the normal flow to send in its next write (with the frame).
class SequenceRun {
 public:
  void add(std::string_view bytes);
  std::string_view view() const { return {bytes_, size_}; }
  void clear() { size_ = 0; }

 private:
  char bytes_[128]{};
  std::size_t size_ = 0;
};

// Why the terminal goes back from korvent; each leaving writes what its next reader needs.
enum class Leaving {
  LastWords,  // the exit banner follows: the modes off, key mode kept until the exit hook
  Exit,       // the exit hook: the modes off, the saved attributes
  Loan,       // the link program runs: the modes off, the saved attributes
  Stop,       // Ctrl-Z: the modes off, plain colours and the cursor on the last line (the
              // shell's words land below korvent's screen), the saved attributes
  Fatal,      // a signal ends korvent: the saved attributes first, then whatever a cut-short
              // write left open ended, the modes off, the cursor below the screen, plain
              // colours and a line feed
  HangUp,     // the terminal may be gone: as Fatal, without waiting for answers
};
// The one hand-back. Before all but a hang-up, answers still on their way are read and dropped
// (for at most half a second), so that none is left for the shell or the link program. Does nothing
// before the terminal is taken. Before the last words, the modes' off sequences may be gathered
// in later for the write of the banner (a handler never passes one).
void hand_back(Leaving why, SequenceRun* later = nullptr);

// The one return to key mode and korvent's modes, from the normal flow: at the take and after a
// loan the keys typed meanwhile are dropped (the shell's, the link program's), after a stop
// they are kept (typed at korvent, perhaps while it was stopped from outside). ahead goes out
// in the same write, before the modes (the start-up query at the take); with later, that write
// is the normal flow's next one.
enum class TypedMeanwhile { Drop, Keep };
void take_back(TypedMeanwhile typed, std::string_view ahead = {}, SequenceRun* later = nullptr);

// One more mode wanted: switched on while the others are on, at once or with later.
void switch_mode_on(TerminalMode mode, SequenceRun* later = nullptr);

// What the handlers of SIGCONT and SIGWINCH note for the normal flow; a SIGCONT counts too.
void note_continued();
void count_continue();
// A stop the kernel dropped (no shell controls the job): the normal flow says so.
void note_stop_refused();
void note_resized();
// What an ending signal during the link program's run notes for the normal flow (the first).
void note_ending(int sig);

// The terminal's foreground process group made group, where the caller may set it (a group that
// is not in front cannot be stopped by the attempt: SIGTTOU is held back meanwhile).
void set_foreground(pid_t group);
// Korvent's own group in front again, where the link program's job has the terminal.
void take_foreground_from_link_job();

// Milliseconds from now to deadline (CLOCK_MONOTONIC), negative once it has passed.
long ms_until(const timespec& deadline);

}  // namespace terminal_safe
