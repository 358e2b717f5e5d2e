// The async-signal-safe half of the terminal: nothing here allocates, locks or buffers.
#include "console/internal/terminal_safe.h"

#include <poll.h>
#include <unistd.h>

#include <cerrno>
#include <cstddef>
#include <cstring>
#include <string_view>

#include "console/internal/sequences.h"
#include "console/internal/writeall.h"

SignalShared signal_shared;

namespace {

// Each mode's sequences, in the order they go out: on where the terminal is taken, off
// wherever it is handed back.
struct ModeSwitch {
  TerminalMode mode;
  std::string_view on;
  std::string_view off;
};
constexpr ModeSwitch kModeSwitches[] = {
    {kKeyboardFlag, seq::kKeyboardPush, seq::kKeyboardPop},
    {kBracketedPaste, seq::kPasteOn, seq::kPasteOff},
    {kMouseReports, seq::kMouseOn, seq::kMouseOff},
};

bool wanted(TerminalMode mode) { return (signal_shared.wanted_modes & mode) != 0; }

void write_sequence(std::string_view bytes) {
  write_all(signal_shared.output, bytes.data(), bytes.size());
}

// The cursor to the row below the screen, so that the shell's prompt comes after the picture,
// not inside it; to the window's last row while its size is unknown. Built by hand: the
// sequences module's cursor move allocates.
void add_move_below_screen(terminal_safe::SequenceRun& run) {
  int row = signal_shared.below_screen_row > 0 ? signal_shared.below_screen_row : 999;
  char digits[12];
  std::size_t count = 0;
  do {
    digits[count++] = static_cast<char>('0' + row % 10);
    row /= 10;
  } while (row > 0 && count < sizeof digits);
  run.add("\x1b[");
  while (count > 0) {
    run.add(std::string_view(&digits[--count], 1));
  }
  run.add(";1H");
}

bool taken_once() { return signal_shared.phase != kNotTaken; }

void restore_saved_attributes() {
  if (taken_once()) {
    tcsetattr(signal_shared.input, TCSANOW, &signal_shared.saved_attributes);
  }
}

// Written at once, or gathered for the normal flow's next write.
void send(const terminal_safe::SequenceRun& run, terminal_safe::SequenceRun* later) {
  if (later != nullptr) {
    later->add(run.view());
  } else {
    write_sequence(run.view());
  }
}

// The wanted modes on, in one write after ahead.
void switch_modes_on(std::string_view ahead, terminal_safe::SequenceRun* later) {
  if (taken_once() && signal_shared.modes_active == 0) {
    terminal_safe::SequenceRun run;
    run.add(ahead);
    for (const ModeSwitch& entry : kModeSwitches) {
      if (wanted(entry.mode)) {
        run.add(entry.on);
      }
    }
    signal_shared.modes_active = 1;
    send(run, later);
  }
}

void switch_modes_off(terminal_safe::SequenceRun* later = nullptr) {
  if (signal_shared.modes_active != 0) {
    signal_shared.modes_active = 0;
    terminal_safe::SequenceRun run;
    for (const ModeSwitch& entry : kModeSwitches) {
      if (wanted(entry.mode)) {
        run.add(entry.off);
      }
    }
    send(run, later);
  }
}

}  // namespace

namespace terminal_safe {

void SequenceRun::add(std::string_view bytes) {
  if (!bytes.empty() && bytes.size() <= sizeof bytes_ - size_) {
    std::memcpy(bytes_ + size_, bytes.data(), bytes.size());
    size_ += bytes.size();
  }
}

void set_foreground(pid_t group) {
  sigset_t ttou;
  sigset_t before;
  sigemptyset(&ttou);
  sigaddset(&ttou, SIGTTOU);
  sigprocmask(SIG_BLOCK, &ttou, &before);
  tcsetpgrp(signal_shared.input, group);
  sigprocmask(SIG_SETMASK, &before, nullptr);
}

void take_foreground_from_link_job() {
  pid_t job = signal_shared.link_group;
  if (job > 0 && tcgetpgrp(signal_shared.input) == job) {
    set_foreground(getpgrp());
  }
}

void hand_back(Leaving why, SequenceRun* later) {
  bool ending = why == Leaving::Fatal || why == Leaving::HangUp;
  // Stopped, korvent gave the terminal back already, and may no longer own it (`kill %1`
  // continues it in the background): an end then touches nothing.
  if (!taken_once() || (ending && signal_shared.phase == kStopped)) {
    return;
  }
  if (ending) {
    take_foreground_from_link_job();  // ended by a fault of its own while the job was in front
  }
  if (why != Leaving::HangUp) {
    queries::drain(signal_shared.awaited, signal_shared.input);
  }
  if (ending) {
    // Whatever follows, the terminal is the user's again first; then what a cut-short write left
    // open is ended and the modes go off, in one write that never waits (a terminal hung up or
    // not read any more takes nothing, and korvent must still end).
    restore_saved_attributes();
    SequenceRun last;
    last.add(seq::kCutShortEnd);
    switch_modes_off(&last);
    add_move_below_screen(last);
    last.add(seq::kAttributesOff);
    write_if_taken_at_once(signal_shared.output, last.view().data(), last.view().size());
  } else {
    switch_modes_off(why == Leaving::LastWords ? later : nullptr);
    if (why == Leaving::Stop) {
      write_sequence(seq::kStopPosition);
    }
  }
  if (why == Leaving::Exit || why == Leaving::Loan || why == Leaving::Stop) {
    restore_saved_attributes();
  }
  if (signal_shared.phase != kHandedBack) {  // a stop during the last words takes nothing back
    signal_shared.phase = why == Leaving::Loan   ? kLent
                          : why == Leaving::Stop ? kStopped
                                                 : kHandedBack;
  }
}

void take_back(TypedMeanwhile typed, std::string_view ahead, SequenceRun* later) {
  if (!taken_once() || signal_shared.phase == kHandedBack) {
    return;
  }
  signal_shared.phase = kTaken;
  tcsetattr(signal_shared.input, typed == TypedMeanwhile::Drop ? TCSAFLUSH : TCSANOW,
            &signal_shared.key_attributes);
  switch_modes_on(ahead, later);
}

void switch_mode_on(TerminalMode mode, SequenceRun* later) {
  if (wanted(mode)) {
    return;
  }
  // Marked first: a signal between the two then switches off a mode perhaps not yet on, which
  // leaves the terminal as it found it (a pop of an empty keyboard stack does nothing).
  signal_shared.wanted_modes = signal_shared.wanted_modes | mode;
  if (signal_shared.modes_active != 0) {
    SequenceRun run;
    for (const ModeSwitch& entry : kModeSwitches) {
      if (entry.mode == mode) {
        run.add(entry.on);
      }
    }
    send(run, later);
  }
}

void note_continued() { signal_shared.continued = 1; }

void count_continue() { signal_shared.continues = signal_shared.continues + 1; }

void note_stop_refused() { signal_shared.stop_refused = 1; }

void note_resized() { signal_shared.resized = 1; }

void note_ending(int sig) {
  if (signal_shared.ending_signal == 0) {
    signal_shared.ending_signal = sig;
  }
}

long ms_until(const timespec& deadline) {
  timespec now{};
  clock_gettime(CLOCK_MONOTONIC, &now);
  return (deadline.tv_sec - now.tv_sec) * 1000 + (deadline.tv_nsec - now.tv_nsec) / 1'000'000;
}

}  // namespace terminal_safe
