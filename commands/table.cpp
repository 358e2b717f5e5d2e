/*
 * Parallel tables sharing one index: a command's title, switch, tick cell and flag all sit at the
 * same entry, so entries must be added or moved in all of them together.
 */
#include "commands/table.h"

const std::array<const char*, kEntries> gl_thema = {
    "- Hilfe", "%INFO",   "%LIST",      "%AVAIL",     "%QUERY", "%UNLINKED", "%GLIST",   "%STATS",
    "%SLIST",  "%SQUERY", "%SUNLINKED", "%LINKCHECK", "%HELP",  "%PAUSE",    "%UNPAUSE",
};

// %LINKCHECK sends /e and %UNPAUSE /r: the link program's switches, not the command words.
const std::array<const char*, kEntries> kommando = {
    "",     " /i",  " /l",  " /a", " /q", " /u", " /g", " /s",
    " /sl", " /sq", " /su", " /e", " /h", " /p", " /r",
};

// Items 1 to 7 fill the left column and 8 to 14 the right: %LINKCHECK, item 11, is ticked at
// column 65, row 13.
const std::array<int, kEntries> column = {0,  36, 36, 36, 36, 36, 36, 36,
                                          65, 65, 65, 65, 65, 65, 65};
const std::array<int, kEntries> row = {0, 10, 11, 12, 13, 14, 15, 16, 10, 11, 12, 13, 14, 15, 16};

std::array<int, kEntries> gl_schalter{};
