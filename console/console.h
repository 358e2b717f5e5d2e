// The console: korvent's terminal as one object. The screens draw through it and read their
// keys from it; the app owns it. Everything behind this face (the screen writer and its model,
// the key decoder, termios, signals) lives in console/internal/ and is seen by nobody else.
#pragma once

#include <functional>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "console/keys.h"
#include "console/types.h"

// A colour and cursor position to go back to after drawing elsewhere.
struct Mark {
  Pen pen;
  int col = 1;
  int row = 1;
};

class Console {
 public:
  // Standard input and output, in the locale's character set (setlocale must have run).
  Console();
  // Keys from input, screen bytes to output, in the character set codeset as
  // nl_langinfo(CODESET) names it ("IBM850" writes code page 850 as it is). Nothing of the
  // terminal is touched until set_input_mode.
  Console(int input, int output, std::string_view codeset);
  ~Console();
  Console(const Console&) = delete;
  Console& operator=(const Console&) = delete;

  // Whether the terminal is asked to report the mouse.
  enum class MouseReports { On, Off };

  // False, touching nothing, when input is no terminal. Otherwise saves its attributes,
  // registers their restore at exit, takes over every signal that would end or stop the
  // program, and switches to key mode. What the terminal offers is asked for too: pasted text
  // marked, the mouse (unless Off), Esc without a wait; each is switched off again wherever the
  // terminal is handed back. In a window larger than 80x25 the screen is placed as placement
  // says, again at every change of the window.
  bool set_input_mode(MouseReports mouse = MouseReports::On,
                      Placement placement = Placement::Centred);

  // The next key code. Writes out the queued screen first and blocks until a key is decided.
  int getkey();

  // Screen output: queued, and written in one write before the next key read, before another
  // program runs, and by flush.
  void setcolor(Colour fg, Colour bg);
  void resetcolor();  // the terminal's own colours
  void gotoxy(int x, int y);
  void clrscr();
  void beep();  // once for all the refused characters of one paste
  // The design's own bytes (picture, help text, frame): sequences in them are obeyed.
  void draw(std::string_view bytes);
  // Text from outside (node names and addresses): drawn, never obeyed; control bytes show as
  // their code page 850 pictures.
  void draw_text(std::string_view text);
  void flush();

  Mark mark() const;
  void restore(const Mark& mark);
  const Cell& cell(int col, int row) const;
  // Draws one cell as given: its colour, its position, its character.
  void put_cell(int col, int row, const Cell& cell);

  // Before the last words: what korvent asked of the terminal is switched off again, and what
  // follows is written where the cursor stands, as the window's own.
  void hand_back();

  // How the design's colours are written (the terminal's palette until this is called).
  void set_colours(Colours colours);

  // Runs program without a shell, with the terminal in line mode, and waits for it. A script
  // without "#!" is run by /bin/sh with the same arguments. The screen is written out first;
  // keys typed during the run are dropped, and nothing is redrawn afterwards. record gets the
  // outcome as soon as it is known, also when a signal that ends korvent came during the run:
  // then korvent ends by that signal once record has returned, and run does not return.
  RunOutcome run(const std::string& program, const std::vector<std::string>& args,
                 const std::function<void(const RunOutcome&)>& record);

 private:
  struct Parts;
  std::unique_ptr<Parts> parts_;
};
