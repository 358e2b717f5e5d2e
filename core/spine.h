// Start-up after loading, the mode loop that hands the keyboard to one handler at a time,
// and the words korvent leaves on the screen when it ends.
#pragma once

#include <string_view>

// Builds the help index, clears the selection and the ticks, and draws the main screen.
void reset();

// Runs the node fields, the menu and the help until a handler returns mode 0.
void moderun();

// The four lines written after the last clear of the screen (code page 850).
std::string_view exit_banner();
