/*
 * Sets up the selection state and then passes control between the node picker, the menu and the
 * help. The picker and the menu return the number of the next mode; moderun remembers which of
 * them ran last so that leaving the help leads back there.
 */
#include "core/spine.h"

#include "commands/menu.h"
#include "commands/table.h"
#include "console/output.h"
#include "core/modes.h"
#include "help/help.h"
#include "nodes/lookup.h"
#include "nodes/picker.h"

void reset() {
  inithelp();
  gl_index = -1;
  gl_akaindex = -1;
  gl_schalter.fill(0);
  drawscr(kModeName);
}

void moderun() {
  int mode = kModeName;
  int last_mode = kModeName;
  int cursor = 1;
  int topic = 0;
  while (mode != kModeQuit) {
    switch (mode) {
      case kModeName:
      case kModeAddress:
        last_mode = mode;
        mode = nodemodus(mode);
        topic = 0;
        break;
      case kModeMenu:
        last_mode = kModeMenu;
        mode = switchmodus(cursor);
        topic = cursor;
        drawscr(mode);
        break;
      case kModeOtherField:
        // Coming from the menu, last_mode is neither field, so this picks the name field.
        last_mode = last_mode == kModeName ? kModeAddress : kModeName;
        mode = nodemodus(last_mode);
        topic = 0;
        break;
      case kModeHelp:
      default:
        setcolor(33, 31);
        drawframe();
        help(topic);
        mode = last_mode;
        drawscr(last_mode);
        break;
    }
  }
}

// Each line starts with a carriage return: the clear before it may leave the cursor anywhere.
std::string_view exit_banner() {
  // \x84 is a-umlaut in code page 850; the h after it is no hex digit and so ends the escape.
  return "\r\n"
         "\rKORVENT 1.0 - Bereichsbefehle an verbundene Systeme senden\r\n"
         "\rW\x84hlt einen Knoten aus der Knotenliste des Mailprozessors DAVRO,\r\n"
         "\rkreuzt AreaManager-Befehle an und startet damit das Link-Programm.\r\n"
         "\rAuf Wiedersehen!\r\n";
}
