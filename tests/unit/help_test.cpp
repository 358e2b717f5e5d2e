/*
 * Tests how a help text is split into lines, how the topics are found in it, how the top line
 * moves, and which bytes draw the page and its frame. The fixture indexes a text with inithelp and
 * lets the tests read the result under short names; the page tests then draw from that same index
 * into a scripted console. Expected positions are worked out from the layout all_titles builds, so
 * a change there shifts them.
 */
#include <gtest/gtest.h>

#include <array>
#include <string>
#include <string_view>
#include <vector>

#include "model/commands.h"
#include "model/helpindex.h"
#include "screens/helpwindow.h"
#include "scripted_console.h"

namespace {

// A help text with every title, each on its own header line, in table order.
std::string all_titles(const std::string& before = "") {
  std::string text = before;
  for (const char* title : gl_thema) {
    text += std::string(title) + " header\r\nbody\r\n";
  }
  return text;
}

// The index as the tests read it: gl_row, gl_row_nr and gl_thema_pos of the last text indexed.
class HelpIndexTest : public ::testing::Test {
 protected:
  // The text must be a named string that outlives the checks: the entries of gl_row are views and
  // own no characters. gl_row_nr is a copied count, taken again here even when titles are missing.
  bool index_help(std::string& text) {
    bool complete = inithelp(text, index);
    gl_row_nr = static_cast<int>(index.gl_row.size());
    return complete;
  }
  HelpIndex index;
  const std::vector<std::string_view>& gl_row = index.gl_row;
  const std::array<int, kEntries>& gl_thema_pos = index.gl_thema_pos;
  int gl_row_nr = 0;
};

TEST_F(HelpIndexTest, SplitsAtCrAndSkipsTheByteAfterIt) {
  // A lone LF splits nothing, so it stays inside the second line. "three" has no line end, so the
  // first title's header joins on to it.
  std::string text = all_titles("one\r\ntwo\nstill two\rXthree");
  ASSERT_TRUE(index_help(text));
  EXPECT_EQ(gl_row[0], "one");
  EXPECT_EQ(gl_row[1], "two\nstill two");
  EXPECT_EQ(gl_row[2], "three- Hilfe header") << "the X after the CR is skipped";
  EXPECT_EQ(gl_row.back(), "") << "a final CR LF leaves an empty last line";
}

TEST_F(HelpIndexTest, TopicsStartAtTheFirstLineHoldingTheirTitle) {
  std::string text =
      "%GLIST only\r\n%UNPAUSE only\r\nsee %LIST here\r\n%list lower\r\n" + all_titles();
  ASSERT_TRUE(index_help(text));
  EXPECT_EQ(gl_thema_pos[6], 0);   // %GLIST
  EXPECT_EQ(gl_thema_pos[14], 1);  // %UNPAUSE
  EXPECT_EQ(gl_thema_pos[2], 2) << "%LIST in body text, not in %GLIST, not in lower case";
  EXPECT_EQ(gl_thema_pos[13], 4 + 2 * 13) << "%PAUSE not found in %UNPAUSE";
  EXPECT_EQ(gl_thema_pos[0], 4);
}

TEST_F(HelpIndexTest, ATitleBeginningOnTheByteSkippedAfterACrIsNone) {
  std::string text = "x\r%LIST cut\r\n" + all_titles();
  ASSERT_TRUE(index_help(text));
  EXPECT_EQ(gl_row[1], "LIST cut");
  EXPECT_EQ(gl_thema_pos[2], 2 + 2 * 2) << "%LIST's own header, not the line after x";
}

TEST_F(HelpIndexTest, MissingTitlesAreRefused) {
  std::string empty;
  EXPECT_FALSE(index_help(empty));
  EXPECT_EQ(gl_row_nr, 1);
  std::string cut = all_titles();
  cut.insert(cut.find("%HELP"), 1, '\0');  // a zero byte ends the text before the title
  EXPECT_FALSE(index_help(cut));
  // Here no byte follows the last CR to be skipped, yet the CR still ends "last" and opens an
  // empty line after it.
  std::string ends_in_cr = all_titles() + "last\r";
  ASSERT_TRUE(index_help(ends_in_cr));
  EXPECT_EQ(gl_row.back(), "");
  EXPECT_EQ(gl_row[gl_row_nr - 2], "last");
}

TEST_F(HelpIndexTest, ThousandsOfLinesAllCount) {
  std::string text = all_titles();
  for (int i = 0; i < 5000; ++i) {
    text += "line " + std::to_string(i) + "\r\n";
  }
  ASSERT_TRUE(index_help(text));
  // 15 titles of two lines, 5000 added lines and the empty one after the final CR LF make 5031, so
  // End puts the top line at 5020.
  EXPECT_EQ(gl_row_nr, 2 * 15 + 5000 + 1);
  EXPECT_EQ(gl_row[gl_row_nr - 2], "line 4999");
  EXPECT_EQ(scroll(0, Scroll::End, gl_row_nr), gl_row_nr - 11);
}

TEST(HelpScroll, EachMoveOfTheTopLine) {
  struct Case {
    int top;
    Scroll how;
    int lines;
    int want;
  };
  // The window shows 11 lines, so the last top line for 100 lines is 100 - 11 = 89, and for 5
  // lines it is 0. A page moves by 11, 30 to 41, and stops at either limit; a top already past the
  // limit, 95, comes back to 89.
  const Case cases[] = {
      {30, Scroll::Home, 100, 0},      {30, Scroll::End, 100, 89},
      {0, Scroll::End, 5, 0},          {0, Scroll::LineUp, 100, 0},
      {30, Scroll::LineUp, 100, 29},   {30, Scroll::LineDown, 100, 31},
      {89, Scroll::LineDown, 100, 89}, {0, Scroll::LineDown, 5, 0},
      {11, Scroll::PageUp, 100, 0},    {12, Scroll::PageUp, 100, 1},
      {5, Scroll::PageUp, 100, 0},     {30, Scroll::PageDown, 100, 41},
      {78, Scroll::PageDown, 100, 89}, {95, Scroll::PageDown, 100, 89},
      {0, Scroll::PageDown, 5, 0},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(scroll(c.top, c.how, c.lines), c.want)
        << "top " << c.top << " move " << static_cast<int>(c.how) << " lines " << c.lines;
  }
}

using HelpPage = HelpIndexTest;

TEST_F(HelpPage, WritesElevenPaddedRowsAndBlankRowsPastTheEnd) {
  std::string text = all_titles() + std::string(70, 'L');
  ASSERT_TRUE(index_help(text));
  ScriptedConsole script;
  // The page starts at the last "body", with the 70 L's as the final line. "body" is padded by 63
  // blanks to 67 columns, but the longer line goes out uncut and unpadded. Nine blank rows then
  // fill screen rows 8 to 16, each followed by the move to the next row.
  drawpage(script.console, index, gl_row_nr - 2);
  std::string want = "\x1b[6;7H" + std::string("body") + std::string(63, ' ') + "\x1b[7;7H" +
                     std::string(70, 'L') + "\x1b[8;7H";
  for (int row = 9; row <= 17; ++row) {
    want += std::string(67, ' ') + "\x1b[" + std::to_string(row) + ";7H";
  }
  want += "\x1b[6;7H";  // then to the first text line, where a screen reader looks
  EXPECT_EQ(script.bytes(), want);
}

TEST(HelpFrame, CornersEdgesThenSidesInOrder) {
  ScriptedConsole script;
  drawframe(script.console);
  std::string want = "\x1b[5;6H\xC9\x1b[5;74H\xBB\x1b[17;6H\xC8\x1b[17;74H\xBC";
  // Columns 7 to 73 and rows 6 to 16 are the 67 by 11 cells that drawpage fills, so the frame lies
  // just outside the text.
  for (int x = 7; x <= 73; ++x) {
    want += "\x1b[5;" + std::to_string(x) + "H\xCD\x1b[17;" + std::to_string(x) + "H\xCD";
  }
  for (int y = 6; y <= 16; ++y) {
    want += "\x1b[" + std::to_string(y) + ";6H\xBA\x1b[" + std::to_string(y) + ";74H\xBA";
  }
  EXPECT_EQ(script.bytes(), want);
}

}  // namespace
