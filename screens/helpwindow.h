// The framed, scrolling help window over the main screen.
#pragma once

#include "model/helpindex.h"
#include "screens/display.h"

// The window's double-line frame in the colour in force.
void drawframe(Console& c);

// Writes the eleven rows of the page that starts at line top.
void drawpage(Console& c, const HelpIndex& index, int top);

// Shows the help from the topic's first line until Esc.
void help(Display& d, const HelpIndex& index, int topic);
