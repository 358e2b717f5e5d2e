// Starting the mail processor's link program for the selected node and the ticked commands.
#pragma once

#include "model/session.h"
#include "screens/display.h"

// Runs the link program and waits for it; with no node chosen only beeps. A program that could
// not be started or did not end well is reported in the notice row; so is, once while korvent
// runs, a run that could not be logged.
void process(Session& s, Display& d);
