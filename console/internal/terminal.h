// The terminal korvent runs on, and the one owner of its state in the normal flow. Its phases
// (taken, lent, stopped, handed back) and the one hand-back and return to key mode that move
// between them are in terminal_safe.h, where the signal handlers reach them too.
#pragma once

#include <sys/types.h>
#include <termios.h>

#include <utility>

#include "console/internal/queries.h"
#include "console/internal/terminal_safe.h"
#include "console/internal/writer.h"

class Terminal {
 public:
  // Keys come from input, the modes are asked for on output.
  Terminal(int input, int output);

  // False, touching nothing, when input is no terminal. Otherwise waits to be in the
  // foreground, saves the attributes for the handlers and the exit hook, installs the
  // handlers, switches to key mode, asks what the terminal is (never waiting for the answers)
  // and switches bracketed paste on. Mouse reports may follow once the answers are in, unless
  // mouse is false.
  bool take(bool mouse);
  // What the terminal is to receive with the next frame, in its write: the start-up query and
  // the modes at the take, the modes the answers switch on, the modes off before the last
  // words. Emptied by the call.
  std::string take_ahead();
  // What take_ahead gave has gone out: the questions in it are awaited from now (a start that
  // ends before its first write has asked nothing to wait for).
  void questions_sent();
  bool taken() const { return signal_shared.phase != kNotTaken; }
  TerminalPhase phase() const { return static_cast<TerminalPhase>(signal_shared.phase); }

  // The line mode's erase character, which is Backspace too; -1 for none.
  int erase_character() const;

  // A mode learnt later (the keyboard flag, once the terminal has said it speaks it): on at once.
  void switch_on(TerminalMode mode) { terminal_safe::switch_mode_on(mode, &ahead_); }
  bool wants(TerminalMode mode) const { return (signal_shared.wanted_modes & mode) != 0; }

  // The terminal's questions and answers: what the key reader hands the answers to.
  queries::Queries& queries() { return queries_; }
  // What the answers so far have made due: the keyboard protocol's flag where it is spoken,
  // mouse reports where they are welcome and not left off; each once.
  void follow_answers();

  // The status report to follow a frame that changed the screen (empty where the terminal does
  // not answer one or is not taken), and that it went out after frame_bytes.
  std::string_view frame_report() const;
  void frame_sent(std::size_t frame_bytes);
  // The terminal has not taken the last frame yet, or its size is still asked: the next waits.
  bool frame_held() const { return queries_.frame_held(); }

  // The signal the terminal driver would have sent for a key, by the byte the terminal sent
  // (-1: none): the line mode's VINTR, VQUIT or VSUSP character where that mode had ISIG on;
  // 0 for none. Key mode leaves ISIG off, so that a paste's controls stay text, and the keyboard
  // protocol sends these characters as keys: typed outside a paste, korvent does what the
  // driver would have done.
  int driver_signal(int sent_byte) const;
  // Sends it as the driver does: to the terminal's foreground process group, so that a script
  // that started korvent stops or ends with it, as its job does.
  void send_as_driver(int sig) const;

  // After a stop (continued, from the normal flow): key mode and the modes again. False when
  // there was no stop to follow.
  bool resume();
  // Whether a stop was dropped since the last call (no shell controls the job): the screen
  // stood all the while and is not repainted.
  bool take_stop_refused() { return std::exchange(stop_refused_, false); }

  // Before each key: resumes after a stop; after a stop, a window change or at the first call,
  // tells the writer the window's size (Writer::fit_window), which repaints the screen or shows
  // the notice that the window is too small. At the first call the screen is queued already
  // and is repainted only when it moves. A line that says 0x0 asks the terminal (at the take and
  // after a stop); its answer is followed here too.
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

    // Whether the program can run as a job of its own: korvent has the terminal's foreground,
    // so the job can have it while it runs (the terminal's Ctrl-C and Ctrl-Z reach it alone).
    bool job_control() const;
    // The program running on the terminal, in a process group of its own where own_group, to
    // whose job an ending signal, a stop and a continue are passed on first; call with the
    // ending signals held back.
    void running(pid_t child, bool own_group);
    void ended();
    // The terminal's foreground to the job, where korvent has it (after a stop and fg), and back
    // to korvent's own group, where the job has it.
    void give_terminal() const;
    void take_terminal() const;
    // The job stopped (Ctrl-Z at the terminal reached it alone, or a stop from outside): korvent
    // stops with it, so that its shell has the terminal again, unless the stop came through
    // korvent and has stopped and continued it already; continued (fg, or SIGCONT to korvent
    // alone), the job goes on, in front where korvent is.
    void stop_with_job() const;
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
  // The writer told the window's size; repaint as for Writer::fit_window.
  void fit(Writer& writer, int cols, int rows, bool repaint);

  terminal_safe::SequenceRun ahead_;
  queries::Queries queries_{signal_shared.awaited};
  int input_;
  int output_;
  bool window_checked_ = false;
  bool stop_refused_ = false;
};
