// The main screen (picture, node fields, tick marks) and the command menu over it.
#pragma once

#include "model/session.h"
#include "screens/display.h"
#include "screens/modes.h"

// Clears and draws the whole main screen for the mode about to run: Address shows the address
// field as the active one, any other mode the name field.
void drawscr(const Session& s, Display& d, Mode mode);

// Runs the command menu from the item under cursor (1..14), which it leaves where the operator
// left it; returns the next mode: Quit, Name, Address or Help.
Mode switchmodus(Session& s, Display& d, int& cursor);
