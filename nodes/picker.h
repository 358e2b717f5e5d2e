// The two node fields of the main screen, name (row 5) and address (row 7), and the key loop
// that runs one of them.
#pragma once

#include <string>

// What has been typed in the active field; the highlighted beginning of the shown node.
extern std::string suche;

// Runs the field until a key leaves it; returns the next mode: 0 quit, 3 menu, 4 the other
// field, 5 help.
int nodemodus(int field);

// Draws both fields for the node of index (in the kind of field), highlights the typed part in
// field and leaves the cursor behind it. Index -1 blanks both fields.
void drawnode(int field, int index);

// Blank the name field, the address field.
void clrnode();
void clraka();
