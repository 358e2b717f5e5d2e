// The terminal korvent runs on, and the one owner of its state in the normal flow. Its phases
// (taken, lent, stopped, handed back) and the one hand-back and return to key mode that move
// between them are in terminal_safe.h, where the signal handlers reach them too.
#pragma once

#include <sys/types.h>
#include <termios.h>

#include <string>

#include "console/internal/terminal_safe.h"
#include "console/internal/writer.h"

class Terminal {
 public:
  // Keys come from input, the modes are asked for on output.
  Terminal(int input, int output);

  // False, touching nothing, when input is no terminal. Otherwise waits to be in the
  // foreground, saves the attributes for the handlers and the exit hook, installs the
  // handlers, switches to key mode, asks what the terminal is (never waiting for the answers)
  // and switches bracketed paste on. Mouse reports may follow once the answers are in
  // (offer_mouse), unless mouse is false. The screen is placed in the window as placement says.
  bool take(bool mouse, Placement placement = Placement::Centred);
  bool taken() const { return signal_shared.phase != kNotTaken; }
  TerminalPhase phase() const { return static_cast<TerminalPhase>(signal_shared.phase); }

  // The line mode korvent found: its ISIG and control characters say what the driver would
  // have done with a key.
  const termios& line_attributes() const { return signal_shared.saved_attributes; }
  // The line mode's erase character, which is Backspace too; -1 for none.
  int erase_character() const;

  // A mode learnt later (the keyboard flag, once the terminal has said it speaks it): on at once.
  void switch_on(TerminalMode mode) { terminal_safe::switch_mode_on(mode); }
  bool wants(TerminalMode mode) const { return (signal_shared.wanted_modes & mode) != 0; }
  // The answers say SGR mouse reports will come: they are switched on, unless left off.
  void offer_mouse();

  // How long the start-up query's answers are still waited for (a terminal that has not
  // answered within a second is taken never to), -1 once they are in or given up.
  int answers_wait_ms() const;
  // Whether they are still waited for; past their second they are given up here.
  bool answers_outstanding();
  // The answers are in, or given up.
  void answers_settled() { signal_shared.answers_outstanding = 0; }

  // After a stop (continued, from the normal flow): key mode and the modes again. False when
  // there was no stop to follow.
  bool resume();

  // Before each key: resumes after a stop; after a stop, a window change or at the first call,
  // asks the window's size, places the screen in it (the writer's margins), and queues the
  // screen repainted from the writer's model, or the notice that the window is too small. At
  // the first call the screen is queued already and is repainted only when it moves.
  void follow(Writer& writer);
  // The window is smaller than the screen: the notice stands instead.
  bool too_small() const { return !too_small_.empty(); }

  // The terminal lent to another program for as long as the loan lives: modes off and line
  // mode now; key mode (keys typed meanwhile dropped), blocking descriptors and the modes back
  // when it ends. A stop meanwhile left nothing of korvent's to show again.
  class Loan {
   public:
    ~Loan();
    Loan(const Loan&) = delete;
    Loan& operator=(const Loan&) = delete;
    Loan(Loan&&) = delete;
    Loan& operator=(Loan&&) = delete;

    // The program running on the terminal, to which an ending signal is passed on first; call
    // with the ending signals held back.
    void running(pid_t child);
    void ended();

   private:
    friend class Terminal;
    explicit Loan(Terminal& terminal);
    Terminal& terminal_;
  };
  [[nodiscard]] Loan lend();

  // Before the last words: answers still on their way read and dropped, the modes off. The exit
  // hook puts the saved attributes back.
  void hand_back();

 private:
  int input_;
  int output_;
  bool mouse_allowed_ = false;
  Placement placement_ = Placement::Centred;
  bool window_checked_ = false;
  std::string too_small_;  // the notice shown instead of the screen, empty while it fits
};
