// Everything one run of korvent knows, in one place: the directory, the node tables, the
// selection, the typed text, the ticks and the loaded data files with the help index. The app
// owns the one Session; the screens get it by reference.
#pragma once

#include <string>

#include "model/commands.h"
#include "model/helpindex.h"
#include "model/nodefile.h"

struct Session {
  Session() = default;
  // The help index points into gl_help: a copy would point into the original.
  Session(const Session&) = delete;
  Session& operator=(const Session&) = delete;

  std::string pfad;   // the mail processor's directory, always ending in a backslash
  NodeTables tables;  // akt and aindex, built once at start-up

  // The selection: the node's index in akt and its position in aindex, -1 while none is chosen;
  // always set together (set_gl_index).
  int gl_index = -1;
  int gl_akaindex = -1;

  std::string suche;  // what has been typed in the active node field
  Ticks gl_schalter{};

  std::string link_log;  // the file each link run is logged to; empty for none (--no-log)
  bool link_log_failure_told = false;  // a run that could not be logged has been said, once

  std::string gl_screen;  // the screen picture, as loaded and verified
  std::string gl_help;    // the help text, as loaded and verified; split into lines in place
  HelpIndex help;         // gl_row and gl_thema_pos over gl_help
};
