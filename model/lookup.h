// Finding a node by the beginning of its name or address, and moving the selection to it.
#pragma once

#include <string>

#include "model/nodefile.h"

struct Session;

// The two node fields; an index read in the name field is a position in akt, in the address
// field a position in aindex.
enum class Field { Name = 1, Address = 2 };

// First node in name order whose upper-cased name begins with text + c; -1 if none.
int indexnbr(const NodeTables& tables, const std::string& text, char c);

// First aindex position in address order whose node's address begins with text + c; -1 if none.
int sakaindex(const NodeTables& tables, const std::string& text, char c);

// Makes index, read in the kind of field, the selection (gl_index and gl_akaindex together);
// -1 changes nothing.
void set_gl_index(Session& s, Field field, int index);
