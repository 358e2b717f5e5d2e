// The main screen (picture, node fields, tick marks) and the command menu over it.
#pragma once

// Clears and draws the whole main screen; field 2 shows the address field as the active one,
// any other value the name field.
void drawscr(int field);

// Runs the command menu from the item under cursor (1..14), which it leaves where the operator
// left it; returns the next mode: 0 quit, 1 name field, 2 address field, 5 help.
int switchmodus(int& cursor);
