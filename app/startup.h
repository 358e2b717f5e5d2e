// Start-up, step by step. Every message korvent can stop with before its screen runs lives
// here; each ends the program with status 1.
#pragma once

#include <optional>
#include <span>
#include <string>

#include "console/console.h"
#include "model/datafiles.h"
#include "model/session.h"
#include "screens/display.h"

// What the command line asks for: --help and --version are answered on standard output (the
// exit status is then set); --no-mouse leaves the mouse to the terminal; --top-left keeps the
// screen in a larger window's corner; --no-log keeps no log of link runs; --terminal-palette keeps
// the terminal's colours where COLORTERM offers direct ones (NO_COLOR: none). An option korvent
// does not have is named on standard error, with status 2; every other argument is ignored.
struct StartOptions {
  std::optional<int> answered;
  Console::MouseReports mouse = Console::MouseReports::On;
  Placement placement = Placement::Centred;
  bool log = true;
  Colours colours = Colours::Terminal;
};
StartOptions answer_options(std::span<char* const> args);

// DAVRO, the screen and help files (checked against their sizes and digests) into s, and the
// node file's records, returned to be put in order by arrange. Runs in line mode and draws
// nothing; returns only on success.
NodeRecords init(Session& s, const DataFileChecks& checks);

// What the notice row says at the start about a node file that holds no node or ends in a
// record cut short (code page 850); empty for a whole one.
std::string node_file_notice(const NodeRecords& records);

// The node tables into s, from the records init read. Stops with the message for a lack of
// memory, the terminal handed back first.
void arrange(Session& s, NodeRecords records, Console& console);

// Key mode on the console; a refusal for TERM=dumb, "Not a terminal." when its input is none.
void start_key_mode(Console& console, const StartOptions& options);

// Builds the help index, clears the selection and the ticks, and draws the main screen.
void reset(Session& s, Display& d);
