/*
 * Keeps the entry tables, all indexed by the same entry number, and turns a session's ticked
 * entries into the link program's arguments. link_command_line joins the words link_arguments
 * returns, so text and list agree in content and order.
 */
#include "model/commands.h"

#include <string_view>

#include "model/session.h"

const std::array<const char*, kEntries> gl_thema = {
    "- Hilfe", "%INFO",   "%LIST",      "%AVAIL",     "%QUERY", "%UNLINKED", "%GLIST",   "%STATS",
    "%SLIST",  "%SQUERY", "%SUNLINKED", "%LINKCHECK", "%HELP",  "%PAUSE",    "%UNPAUSE",
};

// %LINKCHECK sends /e and %UNPAUSE /r: the link program's switches, not the command words.
const std::array<const char*, kEntries> kommando = {
    "",     " /i",  " /l",  " /a", " /q", " /u", " /g", " /s",
    " /sl", " /sq", " /su", " /e", " /h", " /p", " /r",
};

// Entry 8, %SLIST, has its cell at column 65, row 10.
const std::array<int, kEntries> column = {0,  36, 36, 36, 36, 36, 36, 36,
                                          65, 65, 65, 65, 65, 65, 65};
const std::array<int, kEntries> row = {0, 10, 11, 12, 13, 14, 15, 16, 10, 11, 12, 13, 14, 15, 16};

std::vector<std::string> link_arguments(const Session& s) {
  std::vector<std::string> words = {std::string("/n") + s.tables.akt[s.gl_index].aka.data()};
  for (int i = 0; i < kEntries; ++i) {
    std::string_view option = kommando[i];
    // Flags 1 and 2 both count as ticked. Entry 0 has no switch, and substr(1) on its empty text
    // would throw.
    if (s.gl_schalter[i] != 0 && !option.empty()) {
      words.emplace_back(option.substr(1));  // every switch begins with its one blank
    }
  }
  return words;
}

std::string link_command_line(const Session& s) {
  std::string line = s.pfad + kLinkProgram;
  for (const std::string& word : link_arguments(s)) {
    line += ' ';
    line += word;
  }
  return line;
}
