// The help window with the shipped help file: frame, colours, topics and scrolling.
#include <gtest/gtest.h>
#include <sys/wait.h>

#include <string>
#include <vector>

#include "encoding/cp850.h"
#include "harness.h"

namespace {

using e2e::Korvent;
using e2e::MailDir;

// The shipped help file's lines, as UTF-8, split as korvent splits them.
std::vector<std::string> help_lines() {
  std::string text = e2e::read_file(std::string(KORVENT_DATA_DIR) + "/KORVENT.HLP");
  std::vector<std::string> lines;
  std::size_t start = 0;
  // A line break is taken as two bytes, the CR and the one after it: in "a\r\nb" the CR is at 1,
  // so the next line starts at 3.
  for (std::size_t cr; (cr = text.find('\r', start)) != std::string::npos; start = cr + 2) {
    lines.push_back(cp850::to_utf8(text.substr(start, cr - start)));
  }
  // What follows the last CR counts as a line even when it is empty. If a CR is the very last
  // byte, start is size + 1, and substr would throw without the std::min.
  lines.push_back(cp850::to_utf8(text.substr(std::min(start, text.size()))));
  return lines;
}

// Gives the index of the first line that holds title anywhere in it, or -1. The % keeps titles
// apart: "%LIST" does not match in "%GLIST", nor "%PAUSE" in "%UNPAUSE".
int line_of(const std::vector<std::string>& lines, const std::string& title) {
  for (std::size_t i = 0; i < lines.size(); ++i) {
    if (lines[i].find(title) != std::string::npos) {
      return static_cast<int>(i);
    }
  }
  return -1;
}

class Help : public e2e::KorventTest {
 protected:
  Help() : KorventTest({"2:24/1.0 Meier Mailbox"}) {}
  // Must stay declared before n, which is computed from it: members are initialised in the order
  // of declaration.
  std::vector<std::string> lines = help_lines();
  int n = static_cast<int>(lines.size());

  // Whether the window shows the page that starts at line top.
  bool shows_page(int top) const {
    // The text area is rows 6 to 16 and columns 7 to 73, just inside the frame. Rows past the last
    // line of the file must be blank.
    for (int row = 0; row < 11; ++row) {
      std::string want = top + row < n ? lines[top + row] : "";
      int cells = 0;
      // Counts characters, not bytes, by skipping UTF-8 continuation bytes: "ä" has two bytes but
      // fills one cell. The padding below needs lines of at most 67 characters.
      for (unsigned char c : want) {
        cells += (c & 0xC0) != 0x80 ? 1 : 0;
      }
      want += std::string(67 - cells, ' ');
      if (k.text_at(6 + row, 7, 67) != want) {
        return false;
      }
    }
    return true;
  }
};

TEST_F(Help, FromANodeFieldShowsTheGeneralTopicInAFramedYellowOnRedWindow) {
  type(e2e::kF1);
  EXPECT_TRUE(shows_page(line_of(lines, "- Hilfe")));
  EXPECT_EQ(k.text_at(5, 6, 3), "╔══");
  EXPECT_EQ(k.text_at(5, 72, 3), "══╗");
  EXPECT_EQ(k.text_at(17, 6, 2), "╚═");
  EXPECT_EQ(k.text_at(17, 74, 1), "╝");
  EXPECT_EQ(k.text_at(11, 6, 1), "║");
  EXPECT_EQ(k.text_at(11, 74, 1), "║");
  // These pairs are column first, as cell() takes them, while text_at() takes the row first.
  for (auto [col, row] : {std::pair{6, 5}, {40, 10}, {74, 17}}) {
    e2e::Cell c = k.cell(col, row);
    EXPECT_EQ(c.fg, e2e::kYellow);
    EXPECT_EQ(c.bg, e2e::kRed);
    EXPECT_TRUE(c.bold);
  }
  EXPECT_EQ(k.cursor_row(), 6) << "on the first text line, not the frame";
  EXPECT_EQ(k.cursor_col(), 7);
  EXPECT_EQ(k.text_at(18, 5, 8), "F1 Hilfe") << "the rest of the screen stays visible";
}

TEST_F(Help, EscReturnsToTheFieldItCameFromWithTheSameHighlight) {
  type(e2e::kDown);
  // The four typed characters fill columns 39 to 42; the rest of the address is completed from the
  // node list, so the highlight ends before column 43.
  type("2:24");
  type(e2e::kF1);
  EXPECT_TRUE(shows_page(0));
  k.esc();
  k.settle();
  EXPECT_EQ(k.text_at(7, 39, 8), "2:24/1.0");
  EXPECT_EQ(k.cell(42, 7).fg, e2e::kYellow) << "2:24 still highlighted";
  EXPECT_EQ(k.cell(43, 7).fg, e2e::kWhite);
  EXPECT_EQ(k.cursor_row(), 7);
  EXPECT_EQ(k.cursor_col(), 43);
  type("/");
  EXPECT_EQ(k.cursor_col(), 44) << "typing goes on from the kept text";
}

TEST_F(Help, EachCommandShowsItsOwnTopic) {
  type(e2e::kEnter);
  // The order must be that of the menu, since the loop moves down one item after each topic.
  const char* titles[] = {"%INFO",      "%LIST",  "%AVAIL", "%QUERY",  "%UNLINKED",
                          "%GLIST",     "%STATS", "%SLIST", "%SQUERY", "%SUNLINKED",
                          "%LINKCHECK", "%HELP",  "%PAUSE", "%UNPAUSE"};
  for (const char* title : titles) {
    type(e2e::kF1);
    EXPECT_TRUE(shows_page(line_of(lines, title))) << title;
    k.esc();
    type(e2e::kDown);
  }
}

TEST_F(Help, ScrollKeysAtTheStartMiddleAndEnd) {
  type(e2e::kF1);
  struct Step {
    const char* key;
    int top;
  };
  // Each step starts at the top line the previous one left. PgDn goes from 1 to 12, a full 11
  // lines; PgUp from 1 stops at 0; n - 11 is the last full page. The final three keys must neither
  // scroll nor close the window.
  const Step steps[] = {
      {e2e::kUp, 0},        {e2e::kPgUp, 0},    {e2e::kDown, 1},     {e2e::kPgDn, 12},
      {e2e::kPgUp, 1},      {e2e::kPgUp, 0},    {e2e::kEnd, n - 11}, {e2e::kDown, n - 11},
      {e2e::kPgDn, n - 11}, {e2e::kUp, n - 12}, {e2e::kHome, 0},     {e2e::kF1, 0},
      {e2e::kEnter, 0},     {"x", 0},
  };
  for (const Step& step : steps) {
    type(step.key);
    EXPECT_TRUE(shows_page(step.top)) << testing::PrintToString(step.key) << " to " << step.top;
  }
  EXPECT_EQ(k.bells(), 0) << "no bell in the help";
  for (int i = 0; i < 11; ++i) {
    k.send(e2e::kDown);
  }
  type(e2e::kPgUp);
  EXPECT_TRUE(shows_page(0)) << "PgUp from 11";
  for (int i = 0; i < 12; ++i) {
    k.send(e2e::kDown);
  }
  type(e2e::kPgUp);
  EXPECT_TRUE(shows_page(1)) << "PgUp from 12";
}

TEST_F(Help, TopicAmongTheLastTenLines) {
  int unpause = line_of(lines, "%UNPAUSE");
  // Fewer than 11 lines are left from this topic on; otherwise the page would be full and the test
  // would show nothing.
  ASSERT_GT(unpause, n - 11);
  type(e2e::kEnter);
  // Up from the first item wraps to the last one, %UNPAUSE.
  type(e2e::kUp);
  type(e2e::kF1);
  EXPECT_TRUE(shows_page(unpause)) << "remaining lines, then blank rows";
  type(e2e::kDown);
  EXPECT_TRUE(shows_page(unpause));
  type(e2e::kPgDn);
  EXPECT_TRUE(shows_page(n - 11)) << "PgDn moves back to the last full page";
  type(e2e::kHome);
  EXPECT_TRUE(shows_page(0));
}

TEST(HelpFile, MissingTitleStopsAtStartWithTheTerminalRestored) {
  MailDir mail({"2:24/1.0 Meier"});
  mail.write("KORVENT.HLP",
             e2e::read_file(std::string(KORVENT_FIXTURES_DIR) + "/KORVENT-no-title.HLP"));
  Korvent::Options options;
  options.davro = mail.path();
  // This program expects the fixture as its help file, so the start fails over the missing topic
  // and not over a changed file.
  options.program = KORVENT_NO_TITLE_BIN;
  Korvent k(options);
  int status = k.wait_exit();
  ASSERT_TRUE(WIFEXITED(status));
  EXPECT_EQ(WEXITSTATUS(status), 1);
  EXPECT_NE(k.output().find("Hilfedatei unzulaenglich!"), std::string::npos);
  EXPECT_EQ(k.output().find("KORVENT 1.0"), std::string::npos) << "nothing drawn";
  EXPECT_TRUE(e2e::same_attributes(k.attributes_now(), k.attributes_at_start()));
}

}  // namespace
