// The two node fields of the main screen, name (row 5) and address (row 7), and the key loop
// that runs one of them.
#pragma once

#include <optional>

#include "model/lookup.h"
#include "model/session.h"
#include "screens/display.h"
#include "screens/modes.h"

// The field whose row holds the cell (col, line), from its label to its end, if any.
std::optional<Field> field_at(int col, int line);

// Runs the field until a key leaves it; returns the next mode: Quit, Menu, OtherField or Help.
Mode nodemodus(Session& s, Display& d, Field field);

// Draws both fields for the node of index (in the kind of field), highlights the typed part in
// field and leaves the cursor behind it. Index -1 blanks both fields.
void drawnode(const Session& s, Display& d, Field field, int index);

// Remembers the picture's cell that a name of all 37 bytes covers; called with the picture just
// drawn on a cleared screen.
void note_picture(Display& d);

// Blank the name field (and the cell after it, where a name of all 37 bytes ends), the address
// field.
void clrnode(Display& d);
void clraka(Display& d);
