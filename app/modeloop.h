// The mode loop that hands the keyboard to one handler at a time, and the words korvent leaves
// on the screen when it ends.
#pragma once

#include <string_view>

#include "model/session.h"
#include "screens/display.h"

// Runs the node fields, the menu and the help until a handler returns Mode::Quit.
void moderun(Session& s, Display& d);

// The four lines written after the last clear of the screen (code page 850).
std::string_view exit_banner();
