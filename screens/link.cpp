#include "screens/link.h"

#include "console/output.h"
#include "console/terminal.h"
#include "model/commands.h"
#include "model/paths.h"

void process(const Session& s) {
  if (s.gl_index == -1) {
    beep();
    return;
  }
  // Started without a shell, so nothing in the directory's name is interpreted.
  run_in_line_mode(host_path(s.pfad + kLinkProgram), link_arguments(s));
}
