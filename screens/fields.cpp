#include "screens/fields.h"

#include <algorithm>
#include <string>
#include <string_view>

#include "console/console.h"
#include "screens/link.h"

namespace {

constexpr int kLabelColumn = 31;  // where the picture names the field
constexpr int kFieldColumn = 39;
constexpr int kNameRow = 5;
constexpr int kAddressRow = 7;
constexpr int kNameWidth = 36;
constexpr int kAddressWidth = 23;
constexpr int kNoKey = -0x10000;  // no key code has this value

int field_row(Field field) { return field == Field::Name ? kNameRow : kAddressRow; }
int field_width(Field field) { return field == Field::Name ? kNameWidth : kAddressWidth; }

// In a field, a click on the other field goes there as Up and Down do; the wheel leafs through
// the nodes as Left and Right do.
int mouse_in_field(Field field, const key::Mouse& event) {
  switch (event.action) {
    case key::Mouse::Action::WheelUp: return key::kLeft;
    case key::Mouse::Action::WheelDown: return key::kRight;
    case key::Mouse::Action::Click: break;
  }
  std::optional<Field> clicked = field_at(event.col, event.row);
  return clicked && *clicked != field ? (field == Field::Name ? key::kDown : key::kUp) : 0;
}

const node_rec& node_of(const Session& s, Field field, int index) {
  const NodeTables& t = s.tables;
  return field == Field::Name ? t.akt[index] : t.akt[t.aindex[index].nr];
}

bool accepted(Field field, unsigned char byte) {
  if (field == Field::Name) {
    switch (byte) {
      case 0x8E:
      case 0x99:
      case 0x9A:
      case 0x84:
      case 0x94:
      case 0x81:
      case 0xE1: return true;
      default: return (byte >= 'A' && byte <= 'Z') || byte == ' ';
    }
  }
  return (byte >= '0' && byte <= '9') || byte == ':' || byte == '/' || byte == '.';
}

// Writes a node's text in the field colours: in the active field its first `typed` bytes
// yellow (the colour is set even when nothing is typed yet), then the rest white.
void write_field_text(Console& c, std::string_view text, bool active, std::size_t typed) {
  if (active) {
    typed = std::min(typed, text.size());
    c.setcolor(Colour::Yellow, Colour::Blue);
    c.draw_text(text.substr(0, typed));
    text.remove_prefix(typed);
  }
  c.setcolor(Colour::White, Colour::Blue);
  c.draw_text(text);
}

void blank_fields_at(Display& d, Field field) {
  clrnode(d);
  clraka(d);
  d.console.gotoxy(kFieldColumn, field_row(field));
}

// A typed character: look it up and, when a node begins with it, make that node current.
void type_character(Session& s, Display& d, Field field, unsigned char byte, int& index) {
  if (!accepted(field, byte)) {
    return;
  }
  char c = static_cast<char>(byte);
  int found =
      field == Field::Name ? indexnbr(s.tables, s.suche, c) : sakaindex(s.tables, s.suche, c);
  if (found == -1) {
    d.console.beep();
    return;
  }
  index = found;
  s.suche.push_back(c);
  set_gl_index(s, field, index);
}

// The byte behind a key code, or -1 for keys that are no single byte.
int byte_of(int code) {
  if (code >= -128 && code <= -1) {
    return code + 256;
  }
  return (code >= 0 && code <= 0x7F) ? code : -1;
}

void step_back(Session& s, Display& d, Field field, int& index) {
  std::string& suche = s.suche;
  if (suche.empty()) {
    d.console.beep();
  } else if (suche.size() == 1) {
    suche.clear();
    index = -1;  // the selection stays; only this field forgets its entry
    blank_fields_at(d, field);
  } else {
    // Typing the second to last character again finds the first node of the shorter text.
    auto retyped = static_cast<unsigned char>(suche[suche.size() - 2]);
    suche.resize(suche.size() - 2);
    type_character(s, d, field, retyped, index);
  }
}

void act_on_key(Session& s, Display& d, Field field, int code, int& index) {
  int node_nr = static_cast<int>(s.tables.akt.size());
  switch (code) {
    case key::kUp:
    case key::kDown:
    case key::kLeft:
    case key::kRight:
    case key::kEnter:
    case key::kF10: s.suche.clear(); break;
    default: break;
  }
  switch (code) {
    case key::kF10:
      process(s, d);
      set_gl_index(s, field, index);
      break;
    case key::kEnter: set_gl_index(s, field, index); break;
    case key::kF1:
    case key::kUp:
    case key::kDown:
    case key::kEsc: break;
    case key::kLeft:
      if (node_nr > 0) {
        index = index > 0 ? index - 1 : node_nr - 1;
        set_gl_index(s, field, index);
      }
      break;
    case key::kRight:
      if (node_nr > 0) {
        index = index == node_nr - 1 ? 0 : index + 1;
        set_gl_index(s, field, index);
      }
      break;
    case key::kBackspace: step_back(s, d, field, index); break;
    default:
      if (int byte = byte_of(code); byte >= 0) {
        type_character(s, d, field, static_cast<unsigned char>(byte), index);
      }
      break;
  }
}

}  // namespace

std::optional<Field> field_at(int col, int row) {
  for (Field field : {Field::Name, Field::Address}) {
    if (row == field_row(field) && col >= kLabelColumn && col < kFieldColumn + field_width(field)) {
      return field;
    }
  }
  return std::nullopt;
}

void clrnode(Display& d) {
  Console& c = d.console;
  c.setcolor(Colour::Yellow, Colour::Blue);
  c.gotoxy(kFieldColumn, kNameRow);
  c.draw(std::string(kNameWidth, ' '));
  // A name of all 37 bytes reaches one cell past the field: give that cell back to the picture.
  constexpr int kOverhang = kFieldColumn + kNameWidth;
  const Cell& picture = d.picture.at(kOverhang, kNameRow);
  if (c.cell(kOverhang, kNameRow) != picture) {
    c.put_cell(kOverhang, kNameRow, picture);
  }
}

void clraka(Display& d) {
  Console& c = d.console;
  c.setcolor(Colour::Yellow, Colour::Blue);
  c.gotoxy(kFieldColumn, kAddressRow);
  c.draw(std::string(kAddressWidth, ' '));
}

void drawnode(const Session& s, Display& d, Field field, int index) {
  Console& c = d.console;
  clrnode(d);
  c.gotoxy(kFieldColumn, kNameRow);
  if (index == -1) {
    clraka(d);
    c.gotoxy(kFieldColumn, kAddressRow);
    c.gotoxy(kFieldColumn, field_row(field));
    return;
  }
  const node_rec& node = node_of(s, field, index);
  std::size_t typed = s.suche.size();
  write_field_text(c, node.name.data(), field == Field::Name, typed);
  clraka(d);
  c.gotoxy(kFieldColumn, kAddressRow);
  write_field_text(c, node.aka.data(), field == Field::Address, typed);
  c.gotoxy(kFieldColumn + static_cast<int>(typed), field_row(field));
}

Mode nodemodus(Session& s, Display& d, Field field) {
  blank_fields_at(d, field);
  int index = field == Field::Name ? s.gl_index : s.gl_akaindex;
  bool first_pass = true;  // entering a field shows the current node before any key
  for (;;) {
    int code =
        first_pass ? kNoKey : d.getkey(Display::Paste::Typed, [field](const key::Mouse& event) {
          return mouse_in_field(field, event);
        });
    first_pass = false;
    if (code != kNoKey) {
      act_on_key(s, d, field, code, index);
    }
    if (index != -1) {
      drawnode(s, d, field, index);
    }
    switch (code) {
      case key::kEsc: return Mode::Quit;
      case key::kEnter: return Mode::Menu;
      case key::kF1: return Mode::Help;
      case key::kUp:
      case key::kDown: return Mode::OtherField;
      default: break;
    }
  }
}
