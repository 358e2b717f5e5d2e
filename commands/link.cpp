/*
 * Builds the link program's command line from the chosen node and the ticked entries, cuts it into
 * words and starts the program with them. Only process checks for a chosen node: link_command_line
 * indexes akt with gl_index, so it must not be called while that is -1.
 */
#include "commands/link.h"

#include "commands/table.h"
#include "console/output.h"
#include "console/terminal.h"
#include "core/nodefile.h"
#include "core/paths.h"
#include "nodes/lookup.h"

namespace {
const std::string kProgram = "davlnk.exe";
}

std::string link_command_line() {
  std::string line = pfad + kProgram + " /n" + akt[gl_index].aka.data();
  for (int i = 0; i < kEntries; ++i) {
    if (gl_schalter[i] != 0) {
      line += kommando[i];
    }
  }
  return line;
}

std::vector<std::string> link_arguments() {
  std::string line = link_command_line();
  std::vector<std::string> words;
  // Skips the program by length, so blanks in pfad split nothing, and lands on the blank before
  // "/n".
  std::size_t at = pfad.size() + kProgram.size();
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

void process() {
  if (gl_index == -1) {
    beep();
    return;
  }
  // Started without a shell, so nothing in the directory's name is interpreted.
  run_in_line_mode(host_path(pfad + kProgram), link_arguments());
}
