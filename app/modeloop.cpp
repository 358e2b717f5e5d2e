/*
 * Passes control between the node fields, the menu and the help: a handler's return value is the
 * mode to run next, until one returns Quit. Two values outlive a turn: the field or menu that help
 * goes back to, and the help topic, which follows the menu cursor and falls back to 0 after a node
 * field.
 */
#include "app/modeloop.h"

#include "console/console.h"
#include "screens/fields.h"
#include "screens/helpwindow.h"
#include "screens/menu.h"
#include "screens/modes.h"

namespace {

Field field_of(Mode mode) { return mode == Mode::Address ? Field::Address : Field::Name; }

}  // namespace

void moderun(Session& s, Display& d) {
  Mode mode = Mode::Name;
  Mode last_mode = Mode::Name;
  int cursor = 1;
  int topic = 0;
  while (mode != Mode::Quit) {
    switch (mode) {
      case Mode::Name:
      case Mode::Address:
        last_mode = mode;
        mode = nodemodus(s, d, field_of(mode));
        topic = 0;
        break;
      case Mode::Menu:
        last_mode = Mode::Menu;
        mode = switchmodus(s, d, cursor);
        topic = cursor;
        drawscr(s, d, mode);
        break;
      case Mode::OtherField:
        // Name turns into Address, while Address and Menu both turn into Name. last_mode then
        // names the field really in use, so help called from it returns there.
        last_mode = last_mode == Mode::Name ? Mode::Address : Mode::Name;
        mode = nodemodus(s, d, field_of(last_mode));
        topic = 0;
        break;
      case Mode::Help:
        d.console.setcolor(Colour::Yellow, Colour::Red);
        drawframe(d.console);
        help(d, s.help, topic);
        mode = last_mode;
        drawscr(s, d, last_mode);
        break;
      case Mode::Quit: break;  // the loop's condition ends it
    }
  }
}

// Each line starts with a carriage return: the clear before it may leave the cursor anywhere.
std::string_view exit_banner() {
  return "\r\n"
         "\rKORVENT 1.0 - Bereichsbefehle an verbundene Systeme senden\r\n"
         "\rW\x84hlt einen Knoten aus der Knotenliste des Mailprozessors DAVRO,\r\n"
         "\rkreuzt AreaManager-Befehle an und startet damit das Link-Programm.\r\n"
         "\rAuf Wiedersehen!\r\n";
}
