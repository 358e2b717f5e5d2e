// The node fields, the menu and the help window, key by key: each key's bytes as the design
// lists them, read from a console over a socket pair.
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <fstream>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "fixtures.h"
#include "model/session.h"
#include "screens/display.h"
#include "screens/fields.h"
#include "screens/helpwindow.h"
#include "screens/menu.h"
#include "scripted_console.h"

namespace {

// Keys as an xterm sends them.
constexpr std::string_view kUp = "\x1b[A";
constexpr std::string_view kDown = "\x1b[B";
constexpr std::string_view kRight = "\x1b[C";
constexpr std::string_view kLeft = "\x1b[D";
constexpr std::string_view kEnd = "\x1b[F";
constexpr std::string_view kF10 = "\x1b[21~";
constexpr std::string_view kBackspace = "\x7f";
constexpr std::string_view kEnter = "\r";

// The design's sequences: setcolor with the bright attribute and the bright form of the colour
// after it, gotoxy row first.
std::string color(int fg, int bg) {
  return "\x1b[1;" + std::to_string(fg) + ";" + std::to_string(bg + 10) + ";" +
         std::to_string(fg + 60) + "m";
}
std::string go(int x, int y) { return "\x1b[" + std::to_string(y) + ";" + std::to_string(x) + "H"; }
// A whole colour from a reset, as korvent puts a colour back after a notice.
std::string pen(int fg, int bg) {
  return "\x1b[0;1;" + std::to_string(fg) + ";" + std::to_string(bg + 10) + ";" +
         std::to_string(fg + 60) + "m";
}
const std::string kBell = "\x07";

int row_of(Field field) { return field == Field::Name ? 5 : 7; }
std::string clrnode() { return color(33, 34) + go(39, 5) + std::string(36, ' '); }
std::string clraka() { return color(33, 34) + go(39, 7) + std::string(23, ' '); }

// drawnode's five steps for a node: in the active field the first `typed` characters yellow
// (the colour set even for none), then the rest white; the other field white.
std::string drawnode(Field field, const std::string& name, const std::string& aka,
                     std::size_t typed) {
  auto text = [&](const std::string& t, bool active) {
    return active ? color(33, 34) + t.substr(0, typed) + color(37, 34) + t.substr(typed)
                  : color(37, 34) + t;
  };
  return clrnode() + go(39, 5) + text(name, field == Field::Name) + clraka() + go(39, 7) +
         text(aka, field == Field::Address) + go(39 + static_cast<int>(typed), row_of(field));
}
// drawnode with no node: steps 1 and 3, then the cursor to the field.
std::string drawnode_none(Field field) {
  return clrnode() + go(39, 5) + clraka() + go(39, 7) + go(39, row_of(field));
}
// Both fields blanked and the cursor to the field, as on entry and after the last Backspace.
std::string blank_fields(Field field) { return clrnode() + clraka() + go(39, row_of(field)); }

const std::string kAnton = "Anton";
const std::string kAntonAka = "2:24/1.0";
const std::string kMeier = "Meier";
const std::string kMeierAka = "2:240/1.0";
const std::string kMeyer = "Meyer";
const std::string kMeyerAka = "2:240/2.0";

class Handlers : public ::testing::Test {
 protected:
  void SetUp() override {
    s.tables = load_nodes_from({{kMeierAka, kMeier}, {kMeyerAka, kMeyer}, {kAntonAka, kAnton}});
    char pattern[] = "/tmp/korvent-handlers-XXXXXX";
    dir = mkdtemp(pattern);
    s.pfad = dir + "\\";
  }
  void TearDown() override {
    std::remove((dir + "/davlnk.exe").c_str());
    std::remove((dir + "/calls").c_str());
    rmdir(dir.c_str());
  }

  // A console with the keys of a script, on which the main screen was drawn as at start-up.
  void start(std::string_view keys) {
    script.emplace(keys);
    display.emplace(script->console);
    drawscr(s, *display, Mode::Name);
    script->writes();
  }
  std::vector<std::string> writes() { return script->writes(); }

  // A link program that notes its arguments and ends with status.
  void link_program(int status) {
    std::ofstream(dir + "/davlnk.exe")
        << "#!/bin/sh\necho \"$@\" >> '" << dir << "/calls'\nexit " << status << "\n";
    chmod((dir + "/davlnk.exe").c_str(), 0755);
  }
  std::string calls() {
    std::ifstream in(dir + "/calls");
    return std::string(std::istreambuf_iterator<char>(in), {});
  }

  Session s;
  std::string dir;
  std::optional<ScriptedConsole> script;
  std::optional<Display> display;
};

TEST_F(Handlers, NameFieldKeyByKey) {
  std::string keys = "mx1";
  keys += std::string(kBackspace) + std::string(kBackspace) + std::string(kRight) + "mey" +
          std::string(kBackspace) + std::string(kLeft) + std::string(kEnter);
  start(keys);
  EXPECT_EQ(nodemodus(s, *display, Field::Name), Mode::Menu);
  expect_steps(writes(), {
                             blank_fields(Field::Name),                            // entry
                             drawnode(Field::Name, kMeier, kMeierAka, 1),          // m
                             kBell + drawnode(Field::Name, kMeier, kMeierAka, 1),  // x
                             drawnode(Field::Name, kMeier, kMeierAka, 1),          // 1
                             blank_fields(Field::Name),                            // BS
                             kBell,                                                // BS
                             drawnode(Field::Name, kAnton, kAntonAka, 0),          // Right
                             drawnode(Field::Name, kMeier, kMeierAka, 1),          // m
                             drawnode(Field::Name, kMeier, kMeierAka, 2),          // e
                             drawnode(Field::Name, kMeyer, kMeyerAka, 3),          // y
                             drawnode(Field::Name, kMeier, kMeierAka, 2),          // BS
                             drawnode(Field::Name, kAnton, kAntonAka, 0),          // Left
                             drawnode(Field::Name, kAnton, kAntonAka, 0),          // Enter
                         });
  EXPECT_EQ(s.gl_index, 0);
  EXPECT_EQ(s.suche, "");
}

TEST_F(Handlers, AddressFieldHighlightsTheAddressAndIgnoresLetters) {
  start("2a" + std::string(kUp));
  EXPECT_EQ(nodemodus(s, *display, Field::Address), Mode::OtherField);
  expect_steps(writes(), {
                             blank_fields(Field::Address),
                             drawnode(Field::Address, kAnton, kAntonAka, 1),  // 2
                             drawnode(Field::Address, kAnton, kAntonAka, 1),  // a
                             drawnode(Field::Address, kAnton, kAntonAka, 0),  // Up
                         });
}

TEST_F(Handlers, MainScreenWithoutANodeBlanksBothFieldsWithTheirCursorMoves) {
  for (Mode mode : {Mode::Name, Mode::Address, Mode::Menu}) {
    ScriptedConsole script;
    Display d(script.console);
    drawscr(s, d, mode);
    Field field = mode == Mode::Address ? Field::Address : Field::Name;
    std::string want = color(37, 30) + "\x1b[2J" + go(0, 0) + drawnode_none(field);
    EXPECT_EQ(script.bytes().substr(0, want.size()), want) << static_cast<int>(mode);
  }
}

TEST_F(Handlers, MenuKeyByKey) {
  std::string keys = "ii\x0c";
  keys += std::string(kUp) + std::string(kEnter) + " " + std::string(kF10) + "K";
  start(keys);
  int cursor = 1;
  EXPECT_EQ(switchmodus(s, *display, cursor), Mode::Address);
  expect_steps(writes(), {
                             color(33, 30) + go(36, 10),     // entry
                             go(36, 10) + "X" + go(36, 10),  // I
                             go(36, 10) + " " + go(36, 10),  // I
                             go(65, 10) + "X" + go(65, 10),  // Ctrl-L
                             go(36, 16),                     // Up
                             kBell + go(36, 16),             // Enter
                             go(36, 16) + "X" + go(36, 16),  // Space on %STATS
                             kBell + go(36, 16),             // F10, no node
                             go(36, 16),                     // K
                         });
  EXPECT_EQ(cursor, 7);
  EXPECT_EQ(s.gl_schalter[1], 0);
  EXPECT_EQ(s.gl_schalter[7], 2) << "ticks of this stay become earlier ones on leaving";
  EXPECT_EQ(s.gl_schalter[8], 2);
}

TEST_F(Handlers, HelpDrawsThePageAfterEveryKeyAndLeavesOnEsc) {
  std::string text;
  for (const char* title : gl_thema) {
    text += std::string(title) + "\r\n";
  }
  text += "last";
  HelpIndex index;
  ASSERT_TRUE(inithelp(text, index));
  auto page = [&](int top) {
    std::string bytes = go(7, 6);
    for (int k = 0; k < 11; ++k) {
      std::string line = top + k < 16 ? std::string(index.gl_row[top + k]) : "";
      bytes += line + std::string(67 - line.size(), ' ') + go(7, 7 + k);
    }
    return bytes + go(7, 6);  // the cursor on the first text line
  };
  start(std::string(kDown) + std::string(kEnd) + "x");
  help(*display, index, 2);
  expect_steps(writes(), {page(2), page(3), page(5), page(5), page(5)});
}

TEST_F(Handlers, APasteIsTypedInAFieldAndDroppedInTheMenu) {
  const std::string paste_start = "\x1b[200~";
  const std::string paste_end = "\x1b[201~";
  start(paste_start + "me\r\n" + paste_end + std::string(kEnter) + paste_start + "l" + paste_end +
        "K");
  ASSERT_EQ(nodemodus(s, *display, Field::Name), Mode::Menu);
  int cursor = 1;
  ASSERT_EQ(switchmodus(s, *display, cursor), Mode::Address);
  expect_steps(writes(), {
                             blank_fields(Field::Name),
                             drawnode(Field::Name, kMeier, kMeierAka, 1),   // pasted m
                             drawnode(Field::Name, kMeier, kMeierAka, 2),   // pasted e
                             drawnode(Field::Name, kMeier, kMeierAka, 0) +  // Enter, then
                                 color(33, 30) + go(36, 10),                // the menu
                             go(36, 10),  // K: the pasted l left no trace
                         });
  EXPECT_EQ(s.gl_schalter[2], 0);
}

std::string click(int col, int row) {
  return "\x1b[<0;" + std::to_string(col) + ";" + std::to_string(row) + "M";
}
std::string wheel(bool up, int col, int row) {
  return "\x1b[<" + std::string(up ? "64;" : "65;") + std::to_string(col) + ";" +
         std::to_string(row) + "M";
}

TEST_F(Handlers, AClickInTheMenuIsTheHotKeyOfTheLineOrTheFieldsLetter) {
  std::string keys = click(50, 10) + click(4, 13) + click(37, 13) + click(38, 13) + click(67, 10) +
                     wheel(false, 50, 10) + click(20, 5) + click(3, 10) + click(40, 7);
  start(keys);
  int cursor = 1;
  EXPECT_EQ(switchmodus(s, *display, cursor), Mode::Address);
  expect_steps(writes(), {
                             color(33, 30) + go(36, 10),     // entry
                             go(65, 10) + "X" + go(65, 10),  // %SLIST, as Ctrl-L
                             go(36, 13) + "X" + go(36, 13),  // its hot key Q
                             go(36, 13) + " " + go(36, 13),  // its closing bracket
                             // between the halves, past a bracket, the wheel, outside both
                             // fields and the menu: nothing, not even a bell
                             go(36, 13),  // the address field, as K
                         });
  EXPECT_EQ(s.gl_schalter[8], 2);
  EXPECT_EQ(s.gl_schalter[4], 0);

  start(click(31, 5));
  EXPECT_EQ(switchmodus(s, *display, cursor), Mode::Name) << "the field's label counts";
}

TEST_F(Handlers, InAFieldTheWheelLeafsAndAClickGoesToTheOtherField) {
  start(wheel(false, 1, 1) + wheel(false, 1, 1) + wheel(true, 1, 1) + click(50, 5) + click(62, 7) +
        click(61, 7));
  EXPECT_EQ(nodemodus(s, *display, Field::Name), Mode::OtherField);
  expect_steps(writes(), {
                             blank_fields(Field::Name),
                             drawnode(Field::Name, kAnton, kAntonAka, 0),  // down: Right
                             drawnode(Field::Name, kMeier, kMeierAka, 0),  // down
                             drawnode(Field::Name, kAnton, kAntonAka, 0),  // up: Left
                             // its own field, and past the address field's end: nothing
                             drawnode(Field::Name, kAnton, kAntonAka, 0),  // the address field
                         });
  start(click(39, 5));
  EXPECT_EQ(nodemodus(s, *display, Field::Address), Mode::OtherField);
}

TEST_F(Handlers, HelpScrollsThreeLinesAWheelStepAndAClickOutsideCloses) {
  std::string text;
  for (const char* title : gl_thema) {
    text += std::string(title) + "\r\n";
  }
  HelpIndex index;
  ASSERT_TRUE(inithelp(text, index));
  // The page's first line, and a help line as it starts one.
  auto top_line = [&](const std::string& bytes) {
    std::size_t at = bytes.find(go(7, 6));
    return at == std::string::npos ? std::string() : bytes.substr(at + go(7, 6).size(), 10);
  };
  auto line = [&](int n) {
    return (std::string(index.gl_row[n]) + std::string(10, ' ')).substr(0, 10);
  };
  start(wheel(false, 40, 10) + wheel(false, 1, 1) + wheel(true, 40, 10) + click(6, 5) +
        click(74, 17) + click(75, 10));
  help(*display, index, 1);
  std::vector<std::string> pages = writes();
  ASSERT_EQ(pages.size(), 5U) << "a click inside the frame is nothing";
  EXPECT_EQ(top_line(pages[0]), line(1));
  EXPECT_EQ(top_line(pages[1]), line(4)) << "three lines down";
  EXPECT_EQ(top_line(pages[2]), line(5)) << "no further than the last page";
  EXPECT_EQ(top_line(pages[3]), line(2)) << "three lines up";
  EXPECT_EQ(pages[4], pages[3]) << "a click outside is Esc, after which help draws once more";
}

TEST_F(Handlers, EnterEmptiesTheSearchTextSoTheFieldShowsNoHighlightAfterwards) {
  start("me" + std::string(kEnter) + "Na");
  int cursor = 1;
  ASSERT_EQ(nodemodus(s, *display, Field::Name), Mode::Menu);
  ASSERT_EQ(switchmodus(s, *display, cursor), Mode::Name);
  writes();
  EXPECT_EQ(nodemodus(s, *display, Field::Name), Mode::Quit);
  expect_steps(writes(),
               {
                   blank_fields(Field::Name) + drawnode(Field::Name, kMeier, kMeierAka, 0),
                   drawnode(Field::Name, kAnton, kAntonAka, 1),  // a fresh search
                   drawnode(Field::Name, kAnton, kAntonAka, 1),  // Esc
               });
}

TEST_F(Handlers, ALinkRunWithStatusZeroRedrawsNothing) {
  link_program(0);
  start("m" + std::string(kF10) + std::string(kEnter) + std::string(kF10) + "K");
  ASSERT_EQ(nodemodus(s, *display, Field::Name), Mode::Menu);
  int cursor = 3;
  ASSERT_EQ(switchmodus(s, *display, cursor), Mode::Address);
  expect_steps(writes(),
               {
                   blank_fields(Field::Name), drawnode(Field::Name, kMeier, kMeierAka, 1),  // m
                   drawnode(Field::Name, kMeier, kMeierAka, 0),   // F10: the fields only
                   drawnode(Field::Name, kMeier, kMeierAka, 0) +  // Enter, then
                       color(33, 30) + go(36, 12),                // the menu
                   go(36, 12),                                    // F10: the cursor only
                   go(36, 12),                                    // K
               });
  EXPECT_EQ(calls(), "/n2:240/1.0\n/n2:240/1.0\n");
}

TEST_F(Handlers, TheKeyAfterALinkFailureTakesTheNoticeBackAndDoesItsOwnWork) {
  start("m" + std::string(kF10) + "a");
  EXPECT_EQ(nodemodus(s, *display, Field::Name), Mode::Quit);
  std::string notice = "davlnk.exe konnte nicht gestartet werden: nicht gefunden";
  expect_steps(writes(),
               {
                   blank_fields(Field::Name), drawnode(Field::Name, kMeier, kMeierAka, 1),  // m
                   color(37, 31) + go(3, 22) + notice + pen(37, 34) + go(40, 5) +
                       drawnode(Field::Name, kMeier, kMeierAka, 0),  // F10
                   color(37, 30) + go(3, 22) + std::string(76, ' ') + pen(37, 34) + go(39, 5) +
                       drawnode(Field::Name, kAnton, kAntonAka, 1),  // a
                   drawnode(Field::Name, kAnton, kAntonAka, 1),      // Esc
               });
}

}  // namespace
