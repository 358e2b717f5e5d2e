// The help file's topic index and the framed, scrolling help window.
#pragma once

#include <array>
#include <string_view>
#include <vector>

#include "commands/table.h"

// The help text's lines (ends cut at each CR) and the first line of each topic.
extern std::vector<std::string_view> gl_row;
extern int gl_row_nr;
extern std::array<int, kEntries> gl_thema_pos;

// Splits the loaded help text into lines and finds each topic; a help text that lacks a title
// prints "Hilfedatei unzulaenglich!" and ends the program with status 1.
void inithelp();

// Splits and indexes; false when a title is missing. (inithelp without the exit.)
bool index_help(std::string& text);

// The window's double-line frame in the colour in force.
void drawframe();

// Shows the help from the topic's first line until Esc.
void help(int topic);

// The new top line after a key, for a file of line_count lines.
int scroll(int top, int code, int line_count);

// Writes the eleven rows of the page that starts at line top.
void drawpage(int top);
