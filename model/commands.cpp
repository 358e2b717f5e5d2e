#include "model/commands.h"

#include <cstring>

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

const std::array<int, kEntries> column = {0,  36, 36, 36, 36, 36, 36, 36,
                                          65, 65, 65, 65, 65, 65, 65};
const std::array<int, kEntries> row = {0, 10, 11, 12, 13, 14, 15, 16, 10, 11, 12, 13, 14, 15, 16};

std::string link_command_line(const Session& s) {
  std::string line = s.pfad + kLinkProgram + " /n" + s.tables.akt[s.gl_index].aka.data();
  for (int i = 0; i < kEntries; ++i) {
    if (s.gl_schalter[i] != 0) {
      line += kommando[i];
    }
  }
  return line;
}

std::vector<std::string> link_arguments(const Session& s) {
  std::string line = link_command_line(s);
  std::vector<std::string> words;
  std::size_t at = s.pfad.size() + std::strlen(kLinkProgram);
  while (at < line.size()) {
    std::size_t end = line.find(' ', at + 1);
    if (end == std::string::npos) {
      end = line.size();
    }
    words.push_back(line.substr(at + 1, end - at - 1));  // each word without its leading blank
    at = end;
  }
  return words;
}
