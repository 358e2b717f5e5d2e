/*
 * Finds a node by the beginning of its name or address and keeps the selection as a matching pair,
 * set_gl_index deriving one half from the other through the tables.
 */
#include "nodes/lookup.h"

#include <cstring>

#include "console/text.h"
#include "core/nodefile.h"

int gl_index = -1;
int gl_akaindex = -1;

namespace {

// A text shorter than the candidate never matches: its zero byte differs from the candidate.
bool begins_with(const char* text, const std::string& candidate) {
  return std::strncmp(text, candidate.c_str(), candidate.size()) == 0;
}

}  // namespace

int indexnbr(const std::string& text, char c) {
  std::string candidate = text + c;
  char upper[sizeof(node_rec::name)];
  for (int i = 0; i < node_nr; ++i) {
    // Only the stored name is folded, so text and c must already be in upper case to match.
    upstring(akt[i].name.data(), upper);
    if (begins_with(upper, candidate)) {
      return i;
    }
  }
  return -1;
}

int sakaindex(const std::string& text, char c) {
  std::string candidate = text + c;
  for (int i = 0; i < node_nr; ++i) {
    if (begins_with(akt[aindex[i].nr].aka.data(), candidate)) {
      return i;
    }
  }
  return -1;
}

void set_gl_index(int field, int index) {
  if (index == -1) {
    return;
  }
  // apos and nr must undo each other, or the two halves would name different nodes.
  if (field == kNameField) {
    gl_index = index;
    gl_akaindex = akt[index].apos;
  } else {
    gl_akaindex = index;
    gl_index = aindex[index].nr;
  }
}
