// The framed, scrolling help window over the main screen.
#pragma once

#include "model/helpindex.h"

// The window's double-line frame in the colour in force.
void drawframe();

// Writes the eleven rows of the page that starts at line top.
void drawpage(const HelpIndex& index, int top);

// Shows the help from the topic's first line until Esc.
void help(const HelpIndex& index, int topic);
