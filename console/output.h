// The one screen writer: every byte for the terminal is collected here and leaves in one write().
// It keeps a model of the screen as drawn, so a stopped and continued program, or a resized
// window, can be painted again without the program redrawing.
#pragma once

#include <string>
#include <string_view>

#include "console/charset.h"
#include "console/screen.h"

// The terminal's character set, by the codeset name of the locale (nl_langinfo(CODESET)):
// code page 850 is written as UTF-8, as itself, or one cell per character in any other set.
void out_set_codeset(std::string_view codeset);

// The character set in use.
const Charset& out_charset();

// Queues bytes of code page 850 as they are (screen picture, help lines, sequences).
void out_raw(std::string_view bytes);

// Queues text that came from outside (node names and addresses): control bytes are shown
// as visible characters, so a name can never start a sequence of its own.
void out_text(std::string_view text);

// Writes everything queued, looping on short writes and EINTR. A dead terminal drops it.
void out_flush();

// What is queued and not yet written (for tests).
const std::string& out_pending();
// Drops what is queued and forgets the screen (for tests).
void out_discard();

// Drops what is queued, which stays in the model: the terminal shows something else for now.
void out_drop();

// Queues text (code page 850) alone on a cleared terminal, top-left, in plain colours; the
// model does not change.
void out_overlay(std::string_view text);

// The screen as korvent has drawn it.
const ScreenModel& out_screen();

// The screen that bytes (code page 850 and sequences) draw on a blank one.
ScreenModel model_of(std::string_view bytes);

// Queues one cell as the model has it: its colour, its position, its character.
void out_cell(int col, int row, const ScreenModel::Cell& cell);

// Queues the whole screen again from the model: cleared, every cell, then the cursor and the
// colour where they were.
void out_repaint();

// Queues a colour and cursor position as the model holds them, to go back to after drawing
// elsewhere.
void out_restore(const ScreenModel::Colour& colour, int col, int row);

// Colours, cursor, clear, bell; resetcolor gives the terminal its own colours back.
void setcolor(int fg, int bg);
void resetcolor();
void gotoxy(int x, int y);
void clrscr();
void beep();
