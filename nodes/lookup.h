// Finding a node by the beginning of its name or address, and the program-wide selection.
#pragma once

#include <string>

// The selected node: its index in akt and its position in aindex; both -1 until one is chosen.
extern int gl_index;
extern int gl_akaindex;

// Field numbers; an index in the name field is a position in akt, in the address field in aindex.
inline constexpr int kNameField = 1;
inline constexpr int kAddressField = 2;

// First node in name order whose upper-cased name begins with text + c; -1 if none.
int indexnbr(const std::string& text, char c);

// First aindex position in address order whose node's address begins with text + c; -1 if none.
int sakaindex(const std::string& text, char c);

// Makes index, read in the kind of field, the selection; -1 changes nothing.
void set_gl_index(int field, int index);
