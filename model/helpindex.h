// The help file's lines and topics, and how a key moves the window over them.
#pragma once

#include <array>
#include <string>
#include <string_view>
#include <vector>

#include "model/commands.h"

inline constexpr int kPageLines = 11;  // the help window shows this many lines at a time

struct HelpIndex {
  std::vector<std::string_view> gl_row;      // the text's lines, each cut at its CR
  std::array<int, kEntries> gl_thema_pos{};  // first line holding each topic's title
};

// Splits the loaded help text into lines in place (a zero byte over each CR) and finds the first
// line of each topic. False when a title is missing. The lines point into text, which must
// outlive the index and not move.
bool inithelp(std::string& text, HelpIndex& index);

// The ways the window moves over the file.
enum class Scroll {
  Home,  // to the file's first line
  End,   // to its last full page
  LineUp,
  LineDown,
  PageUp,
  PageDown,
};

// The new top line after moving how, for a file of line_count lines.
int scroll(int top, Scroll how, int line_count);
