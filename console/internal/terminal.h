// The terminal korvent runs on, and the one owner of its state in the normal flow. Its phases
// (taken, lent, stopped, handed back) and the one hand-back and return to key mode that move
// between them are in terminal_safe.h, where the signal handlers reach them too.
#pragma once

#include <sys/types.h>
#include <termios.h>

#include "console/internal/answers.h"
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
  // (offer_mouse), unless mouse is false.
  bool take(bool mouse);
  // What the terminal is to receive with the next frame, in its write: the start-up query and
  // the modes at the take, the modes the answers switch on, the modes off before the last
  // words. Emptied by the call.
  std::string take_ahead();
  bool taken() const { return signal_shared.phase != kNotTaken; }
  TerminalPhase phase() const { return static_cast<TerminalPhase>(signal_shared.phase); }

  // The line mode's erase character, which is Backspace too; -1 for none.
  int erase_character() const;

  // A mode learnt later (the keyboard flag, once the terminal has said it speaks it): on at once.
  void switch_on(TerminalMode mode) { terminal_safe::switch_mode_on(mode, &ahead_); }
  bool wants(TerminalMode mode) const { return (signal_shared.wanted_modes & mode) != 0; }
  // The answers say SGR mouse reports will come: they are switched on, unless left off.
  void offer_mouse();
  // What the answers so far have said: the keyboard protocol's flag where it is spoken, mouse
  // reports where they are welcome (once), and no more waiting once the last answer is in.
  void follow_answers(const answers::Learnt& learnt);

  // The signal the terminal driver would have sent for a key, by the byte the terminal sent
  // (-1: none): the line mode's VINTR, VQUIT or VSUSP character where that mode had ISIG on;
  // 0 for none. Key mode leaves ISIG off, so that a paste's controls stay text, and the keyboard
  // protocol sends these characters as keys: typed outside a paste, korvent does what the
  // driver would have done.
  int driver_signal(int sent_byte) const;
  // Sends it as the driver does: to the terminal's foreground process group, so that a script
  // that started korvent stops or ends with it, as its job does.
  void send_as_driver(int sig) const;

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
  // tells the writer the window's size (Writer::fit_window), which repaints the screen or shows
  // the notice that the window is too small. At the first call the screen is queued already
  // and is repainted only when it moves.
  void follow(Writer& writer);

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
    // The signal that came meanwhile to end korvent, or 0.
    int korvent_ending() const;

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
  terminal_safe::SequenceRun ahead_;
  bool query_ahead_ = false;  // the start-up query is in ahead_
  int input_;
  int output_;
  bool mouse_allowed_ = false;
  bool mouse_decided_ = false;
  bool window_checked_ = false;
};
