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
// A name of all 37 bytes reaches one cell past the field.
constexpr int kPastName = kFieldColumn + kNameWidth;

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

// The node an index of the field stands for, made as it is shown.
node_rec node_of(const Session& s, Field field, int index) {
  const NodeTables& t = s.tables;
  auto i = static_cast<std::size_t>(field == Field::Name ? index : t.aindex[index].nr);
  return t.akt[i];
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

// The byte behind a key code, or -1 for keys that are no single byte.
int byte_of(int code) {
  if (code >= -128 && code <= -1) {
    return code + 256;
  }
  return (code >= 0 && code <= 0x7F) ? code : -1;
}

// One node field at work: which field, which node it shows (its position in the field's own
// table, -1 for none), and the session whose selection and typed text (suche) it changes.
class NodeField {
 public:
  NodeField(Session& s, Display& d, Field field)
      : s_(s), d_(d), field_(field), index_(field == Field::Name ? s.gl_index : s.gl_akaindex) {}

  // What a key does here, and the mode it leaves the field for, if it does.
  std::optional<Mode> act(int code) {
    switch (code) {
      case key::kEsc: return Mode::Quit;
      case key::kF1: return Mode::Help;
      case key::kUp:
      case key::kDown: s_.suche.clear(); return Mode::OtherField;
      case key::kEnter:
        s_.suche.clear();
        select();
        return Mode::Menu;
      case key::kF10:
        // Both fields blank (emptied by Backspace): the selection stays, but runs nothing for a
        // node no longer on the screen.
        if (index_ == -1) {
          d_.console.beep();
          return std::nullopt;
        }
        s_.suche.clear();
        process(s_, d_);
        select();
        return std::nullopt;
      case key::kLeft: leaf(-1); return std::nullopt;
      case key::kRight: leaf(+1); return std::nullopt;
      case key::kBackspace: step_back(); return std::nullopt;
      default:
        if (int byte = byte_of(code); byte >= 0) {
          type_character(static_cast<unsigned char>(byte));
        }
        return std::nullopt;
    }
  }

  // The field's node, once it has one.
  void show() const {
    if (index_ != -1) {
      drawnode(s_, d_, field_, index_);
    }
  }

 private:
  void select() { set_gl_index(s_, field_, index_); }

  // Left and Right: the node before or after, round the end of the table.
  void leaf(int step) {
    s_.suche.clear();
    int count = static_cast<int>(s_.tables.akt.size());
    if (count == 0) {
      return;
    }
    if (step < 0) {
      index_ = index_ > 0 ? index_ - 1 : count - 1;
    } else {
      index_ = index_ == count - 1 ? 0 : index_ + 1;
    }
    select();
  }

  // A typed character: look it up and, when a node begins with it, make that node current.
  void type_character(unsigned char byte) {
    if (!accepted(field_, byte)) {
      return;
    }
    char c = static_cast<char>(byte);
    int found = field_ == Field::Name ? indexnbr(s_.tables, s_.suche, c)
                                      : sakaindex(s_.tables, s_.suche, c);
    if (found == -1) {
      d_.console.beep();
      return;
    }
    index_ = found;
    s_.suche.push_back(c);
    select();
  }

  void step_back() {
    std::string& suche = s_.suche;
    if (suche.empty()) {
      d_.console.beep();
    } else if (suche.size() == 1) {
      suche.clear();
      index_ = -1;  // the selection stays; only this field forgets its entry
      blank_fields_at(d_, field_);
    } else {
      // Typing the second to last character again finds the first node of the shorter text.
      auto retyped = static_cast<unsigned char>(suche[suche.size() - 2]);
      suche.resize(suche.size() - 2);
      type_character(retyped);
    }
  }

  Session& s_;
  Display& d_;
  Field field_;
  int index_;
};

}  // namespace

std::optional<Field> field_at(int col, int line) {
  for (Field field : {Field::Name, Field::Address}) {
    if (line == field_row(field) && col >= kLabelColumn &&
        col < kFieldColumn + field_width(field)) {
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
  if (d.picture_past_name && c.cell(kPastName, kNameRow) != *d.picture_past_name) {
    c.put_cell(kPastName, kNameRow, *d.picture_past_name);
  }
}

void note_picture(Display& d) { d.picture_past_name = d.console.cell(kPastName, kNameRow); }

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
  node_rec node = node_of(s, field, index);
  std::size_t typed = s.suche.size();
  write_field_text(c, node.name.data(), field == Field::Name, typed);
  clraka(d);
  c.gotoxy(kFieldColumn, kAddressRow);
  write_field_text(c, node.aka.data(), field == Field::Address, typed);
  c.gotoxy(kFieldColumn + static_cast<int>(typed), field_row(field));
}

Mode nodemodus(Session& s, Display& d, Field field) {
  blank_fields_at(d, field);
  NodeField node_field(s, d, field);
  node_field.show();  // entering a field shows the current node before any key
  for (;;) {
    int code = d.getkey(Display::Paste::Typed,
                        [field](const key::Mouse& event) { return mouse_in_field(field, event); });
    std::optional<Mode> leave = node_field.act(code);
    node_field.show();
    if (leave) {
      return *leave;
    }
  }
}
