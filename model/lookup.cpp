/*
 * Searches both node tables from the front for a typed beginning and keeps the two selection
 * indexes in step. A result of indexnbr goes to set_gl_index with Field::Name, one of sakaindex
 * with Field::Address.
 */
#include "model/lookup.h"

#include <cstring>

#include "encoding/text.h"
#include "model/session.h"

namespace {

// A text shorter than the candidate never matches: its zero byte differs from the candidate.
bool begins_with(const char* text, const std::string& candidate) {
  return std::strncmp(text, candidate.c_str(), candidate.size()) == 0;
}

}  // namespace

int indexnbr(const NodeTables& tables, const std::string& text, char c) {
  std::string candidate = text + c;
  char upper[sizeof(node_rec::name)];
  for (std::size_t i = 0; i < tables.akt.size(); ++i) {
    // Only the name is upper-cased here, so text and c must come in upper case to match a letter.
    upstring(tables.akt[i].name.data(), upper);
    if (begins_with(upper, candidate)) {
      return static_cast<int>(i);
    }
  }
  return -1;
}

int sakaindex(const NodeTables& tables, const std::string& text, char c) {
  std::string candidate = text + c;
  for (std::size_t i = 0; i < tables.aindex.size(); ++i) {
    if (begins_with(tables.akt[tables.aindex[i].nr].aka.data(), candidate)) {
      return static_cast<int>(i);
    }
  }
  return -1;
}

void set_gl_index(Session& s, Field field, int index) {
  if (index == -1) {
    return;
  }
  if (field == Field::Name) {
    s.gl_index = index;
    // apos is the first entry with the node's key, so nodes sharing an address share gl_akaindex.
    s.gl_akaindex = s.tables.akt[index].apos;
  } else {
    s.gl_akaindex = index;
    s.gl_index = s.tables.aindex[index].nr;
  }
}
