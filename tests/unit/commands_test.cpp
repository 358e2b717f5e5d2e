/*
 * Fixes the command table, the link command built from the ticked switches, and the bytes drawn
 * for the main screen. An entry's place in the table is also its index in gl_schalter, so the
 * table decides both the order of the options and where a mark is drawn. The screen test draws
 * into a scripted console and looks for exact escape sequences.
 */
#include "model/commands.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "fixtures.h"
#include "model/lookup.h"
#include "model/session.h"
#include "screens/menu.h"
#include "scripted_console.h"

namespace {

TEST(CommandTable, IsExactlyAsTabled) {
  struct Row {
    const char* title;
    const char* option;
    int x;
    int y;
  };
  const Row rows[kEntries] = {
      {"- Hilfe", "", 0, 0},       {"%INFO", " /i", 36, 10},       {"%LIST", " /l", 36, 11},
      {"%AVAIL", " /a", 36, 12},   {"%QUERY", " /q", 36, 13},      {"%UNLINKED", " /u", 36, 14},
      {"%GLIST", " /g", 36, 15},   {"%STATS", " /s", 36, 16},      {"%SLIST", " /sl", 65, 10},
      {"%SQUERY", " /sq", 65, 11}, {"%SUNLINKED", " /su", 65, 12}, {"%LINKCHECK", " /e", 65, 13},
      {"%HELP", " /h", 65, 14},    {"%PAUSE", " /p", 65, 15},      {"%UNPAUSE", " /r", 65, 16},
  };
  for (int i = 0; i < kEntries; ++i) {
    EXPECT_STREQ(gl_thema[i], rows[i].title) << i;
    EXPECT_STREQ(kommando[i], rows[i].option) << i;
    EXPECT_EQ(column[i], rows[i].x) << i;
    EXPECT_EQ(row[i], rows[i].y) << i;
  }
  // Both directions of every pair are tried. The percent sign is what keeps "%LIST" from being
  // found in "%SLIST".
  for (int i = 0; i < kEntries; ++i) {
    for (int j = 0; j < kEntries; ++j) {
      if (i != j) {
        EXPECT_EQ(std::string(gl_thema[i]).find(gl_thema[j]), std::string::npos)
            << gl_thema[j] << " inside " << gl_thema[i];
      }
    }
  }
}

class LinkLine : public ::testing::Test {
 protected:
  void SetUp() override {
    s.tables = load_nodes_from({{"2:240/1.0", "Meyer"}});
    s.pfad = "C:\\MAIL\\";
    set_gl_index(s, Field::Name, 0);
  }
  Session s;
};

TEST_F(LinkLine, AddressAndTickedSwitchesInTableOrder) {
  EXPECT_EQ(link_command_line(s), "C:\\MAIL\\davlnk.exe /n2:240/1.0");
  EXPECT_EQ(link_arguments(s), std::vector<std::string>{"/n2:240/1.0"});
  // Entry 13 is /p and entry 2 is /l. They are ticked in the reverse order and still come out as
  // /l /p.
  s.gl_schalter[13] = 1;
  s.gl_schalter[2] = 2;  // a tick from an earlier stay counts as well
  EXPECT_EQ(link_command_line(s), "C:\\MAIL\\davlnk.exe /n2:240/1.0 /l /p");
  EXPECT_EQ(link_arguments(s), (std::vector<std::string>{"/n2:240/1.0", "/l", "/p"}));
  // This ticks entry 0 too, but its option is empty, so only the other fourteen appear.
  s.gl_schalter.fill(1);
  EXPECT_EQ(link_command_line(s),
            "C:\\MAIL\\davlnk.exe /n2:240/1.0 /i /l /a /q /u /g /s /sl /sq /su /e /h /p /r");
}

TEST_F(LinkLine, DirectoryWithBlanksAndShellCharactersStaysOutOfTheArguments) {
  s.pfad = "/tmp/a b;$(x)'\"\\";
  s.gl_schalter[1] = 1;
  EXPECT_EQ(link_arguments(s), (std::vector<std::string>{"/n2:240/1.0", "/i"}));
}

TEST(MainScreen, PictureEndsAtAZeroByteAndEveryMarkIsDrawn) {
  Session s;
  s.gl_schalter[2] = 1;
  s.gl_schalter[13] = 2;
  // The length, 3 + 1 + 6 = 10, keeps the text behind the zero byte in the string; the bare
  // literal would end at PIC and leave nothing to hide.
  s.gl_screen = std::string("PIC\0HIDDEN", 10);
  ScriptedConsole script;
  Display display(script.console);
  drawscr(s, display, Mode::Menu);
  const std::string out = script.bytes();
  EXPECT_EQ(out.rfind("\x1b[1;37;40;97m\x1b[2J\x1b[0;0HPIC\x1b[1;33;44;93m", 0), 0U);
  EXPECT_EQ(out.find("HIDDEN"), std::string::npos);
  EXPECT_NE(out.find("\x1b[0;0H\x1b[1;37;40;97m "), std::string::npos)
      << "entry 0 blanks the corner";
  // The sequence names the row first: entry 2, with x 36 and y 11 in the table, is drawn at 11;36.
  EXPECT_NE(out.find("\x1b[11;36H\x1b[1;33;40;93mX"), std::string::npos) << "this stay: yellow";
  EXPECT_NE(out.find("\x1b[15;65H\x1b[1;37;40;97mX"), std::string::npos) << "earlier: white";
  EXPECT_NE(out.find("\x1b[10;36H\x1b[1;37;40;97m "), std::string::npos) << "unticked: blank";
  const std::string last_mark = "\x1b[16;65H\x1b[1;37;40;97m ";
  EXPECT_EQ(out.substr(out.size() - last_mark.size()), last_mark) << "nothing after the marks";
}

}  // namespace
