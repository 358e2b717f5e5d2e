// The one screen writer: every byte for the terminal is collected here and leaves in one write().
// It also keeps what was sent since the last clear, so a stopped and continued program can
// show its screen again without redrawing.
#pragma once

#include <string>
#include <string_view>

// Turns code page 850 into UTF-8 on the way out when on is true; escape sequences are ASCII
// and pass unchanged either way.
void out_set_utf8(bool on);

// Queues bytes as they are (screen picture, help lines, sequences).
void out_raw(std::string_view bytes);

// Queues text that came from outside (node names and addresses): control bytes are shown
// as visible characters, so a name can never start a sequence of its own.
void out_text(std::string_view text);

// Writes everything queued, looping on short writes and EINTR. A dead terminal drops it.
void out_flush();

// What is queued and not yet written (for tests and the replay after a stop).
const std::string& out_pending();
void out_discard();

// Bytes sent since the last clear of the screen, as the terminal received them.
const std::string& out_since_clear();

// Colours, cursor, clear, bell.
void setcolor(int fg, int bg);
void gotoxy(int x, int y);
void clrscr();
void beep();
