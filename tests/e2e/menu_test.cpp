// The command menu over the main screen: ticks, their colours across stays, the cursor, F10.
#include <gtest/gtest.h>
#include <sys/wait.h>

#include <cstdlib>
#include <fstream>
#include <string>
#include <vector>

#include "harness.h"

namespace {

using e2e::Korvent;
using e2e::MailDir;

// Screen position of a tick, column first as cell() takes it. Items 1 to 7 stand in column 36 and
// 8 to 14 in column 65, both on rows 10 to 16: mark(7) is {36, 16}, mark(8) is {65, 10}.
struct Mark {
  int col;
  int row;
};
// Mark cells of the items 1..14.
Mark mark(int item) { return item <= 7 ? Mark{36, 9 + item} : Mark{65, 2 + item}; }

class Menu : public e2e::KorventTest {
 protected:
  // The addresses share the prefix 2:24, so a test that wants the third node has to type 2:249 in
  // full.
  Menu()
      : KorventTest(
            {"2:24/1.0 Meier Mailbox", "2:240/1.0 Meyer Datenfunk", "2:249/1.0 Müller BBS"}) {}
  // " " for no tick, "yellow" or "white" for a tick in that colour.
  std::string tick(int item) const {
    // The checks here do not stop the test: an unexpected colour comes back as "other" and then
    // fails the caller's comparison too.
    e2e::Cell c = k.cell(mark(item).col, mark(item).row);
    if (c.text == " ") {
      return " ";
    }
    EXPECT_EQ(c.text, "X");
    EXPECT_EQ(c.bg, e2e::kBlack);
    EXPECT_TRUE(c.bold);
    return c.fg == e2e::kYellow ? "yellow" : c.fg == e2e::kWhite ? "white" : "other";
  }
  // In the menu the terminal cursor rests on the mark cell of the current item, so its position
  // tells which item is selected.
  bool cursor_on(int item) const {
    return k.cursor_col() == mark(item).col && k.cursor_row() == mark(item).row;
  }
};

TEST_F(Menu, TickColoursAcrossStays) {
  type(e2e::kEnter);
  EXPECT_TRUE(cursor_on(1));
  // A hot key both toggles its item and moves the cursor there, here from item 1 to item 2.
  type("l");
  EXPECT_EQ(tick(2), "yellow");
  EXPECT_TRUE(cursor_on(2));
  type("k");  // leave to the address field: the screen is drawn again
  EXPECT_EQ(tick(2), "white");
  EXPECT_EQ(k.cursor_row(), 7);
  e2e::expect_top_left_blank(k);
  type(e2e::kEnter);
  EXPECT_TRUE(cursor_on(2)) << "the cursor stays where it was left";
  // The tick is white by now. Space removes it at once rather than turning it yellow first; the
  // next press sets a new tick, which is yellow because it belongs to this stay.
  type(" ");
  EXPECT_EQ(tick(2), " ") << "one press clears an old tick";
  type(" ");
  EXPECT_EQ(tick(2), "yellow");
  type("i");
  type("i");
  EXPECT_EQ(tick(1), " ");
  EXPECT_TRUE(cursor_on(1));
}

TEST_F(Menu, SpaceActsAsTheHotKeyOfTheItemUnderTheCursor) {
  type(e2e::kEnter);
  for (int i = 0; i < 8; ++i) {
    type(e2e::kDown);
  }
  EXPECT_TRUE(cursor_on(9));
  type(" ");
  EXPECT_EQ(tick(9), "yellow");
  type("\x11");  // Ctrl-Q, the hot key of the same item
  EXPECT_EQ(tick(9), " ");
  // Ctrl-L and Ctrl-U, the hot keys of items 8 and 10.
  type("\x0c\x15");
  EXPECT_EQ(tick(8), "yellow");
  EXPECT_EQ(tick(10), "yellow");
  EXPECT_TRUE(cursor_on(10));
  // Hot keys in item order, so item i is at i - 1. The literal is split because "\x15E" would be
  // read as one longer hex escape.
  const std::string hot =
      "ILAQUGS\x0c\x11\x15"
      "EHPR";
  // Only the cursor is checked here: the keys toggle, so items 8 and 10, ticked above, lose their
  // ticks.
  for (int item = 1; item <= 14; ++item) {
    type(std::string(1, hot[item - 1]));
    EXPECT_TRUE(cursor_on(item)) << item;
  }
}

TEST_F(Menu, CursorWrapsAndOtherKeysOnlyBeep) {
  type(e2e::kEnter);
  type(e2e::kUp);
  EXPECT_TRUE(cursor_on(14));
  type(e2e::kDown);
  EXPECT_TRUE(cursor_on(1));
  // Counted from here, so that only the five refused keys add to it, one bell each.
  int bells = k.bells();
  for (std::string_view refused : {e2e::kEnter, e2e::kLeft, e2e::kRight, "x", "5"}) {
    type(std::string(refused));
  }
  EXPECT_EQ(k.bells(), bells + 5);
  EXPECT_TRUE(cursor_on(1));
  for (int item = 1; item <= 14; ++item) {
    EXPECT_EQ(tick(item), " ");
  }
}

TEST_F(Menu, HelpKeepsTheTicksOfThisStayAndTheCursor) {
  type(e2e::kEnter);
  type("qs");
  type(e2e::kF1);
  EXPECT_EQ(k.text_at(6, 7, 6), "%STATS") << "the topic of the item under the cursor";
  // Opening the help does not end the stay: although the screen is drawn again, both ticks remain
  // yellow until N leaves the menu.
  k.esc();
  k.settle();
  EXPECT_EQ(k.text_at(6, 5, 6), "Anfang") << "main screen drawn again";
  EXPECT_EQ(tick(4), "yellow");
  EXPECT_EQ(tick(7), "yellow");
  EXPECT_TRUE(cursor_on(7));
  e2e::expect_top_left_blank(k);
  type("n");
  EXPECT_EQ(tick(4), "white");
}

TEST_F(Menu, CursorSurvivesTheNodeFields) {
  type(e2e::kEnter);
  for (int i = 0; i < 8; ++i) {
    type(e2e::kDown);
  }
  type("n");
  EXPECT_EQ(k.cursor_row(), 5);
  type(e2e::kEnter);
  EXPECT_TRUE(cursor_on(9));
  type(e2e::kF1);
  EXPECT_EQ(k.text_at(6, 7, 7), "%SQUERY");
  k.esc();
  k.settle();
  type("k");
  EXPECT_EQ(k.cursor_row(), 7);
  type(e2e::kUp);
  EXPECT_EQ(k.cursor_row(), 5) << "after K, Up leads to the name field";
}

TEST_F(Menu, AHundredStaysKeepATick) {
  type(e2e::kEnter);
  type("e");
  for (int stay = 0; stay < 100; ++stay) {
    // N leaves to the name field and Enter opens the menu again, so each round is one stay. The
    // tick must neither toggle nor get lost.
    k.send("n\r");
  }
  k.settle();
  EXPECT_TRUE(cursor_on(11));
  EXPECT_EQ(tick(11), "white");
  type("n");
  // No node has been chosen so far, and without one F10 would only ring.
  type("m");
  type(e2e::kEnter);
  type(e2e::kF10);
  ASSERT_EQ(mail.calls().size(), 1U);
  EXPECT_EQ(mail.calls()[0],
            (std::vector<std::string>{mail.path() + "/davlnk.exe", "/n2:24/1.0", "/e"}));
}

TEST_F(Menu, DeleteUnticksEveryCommandThoseOfAnEarlierVisitToo) {
  type("m");
  type(e2e::kEnter);
  type("lp");
  type("n");  // away and back: the ticks turn white, an earlier visit's
  type(e2e::kEnter);
  type("a");
  ASSERT_EQ(tick(2), "white");
  ASSERT_EQ(tick(13), "white");
  ASSERT_EQ(tick(3), "yellow");
  int bells = k.bells();
  // Clears white and yellow ticks alike, and unlike a hot key leaves the cursor where A put it, on
  // item 3.
  type(e2e::kDelete);
  for (int item = 1; item <= 14; ++item) {
    EXPECT_EQ(tick(item), " ") << item;
  }
  EXPECT_TRUE(cursor_on(3)) << "the cursor stays";
  EXPECT_EQ(k.bells(), bells) << "no refusal";
  type(e2e::kF10);
  ASSERT_EQ(mail.calls().size(), 1U);
  // The arguments are the program's path and the node, so a tick that was only hidden on screen
  // would show up here as a third.
  EXPECT_EQ(mail.calls()[0].size(), 2U) << "the node, no switch";
}

TEST_F(Menu, F10InTheMenuRunsAndStays) {
  type(e2e::kEnter);
  // Without a node F10 rings once and starts nothing, which is why the calls counted later are
  // only those made after 2:249 is typed.
  type(e2e::kF10);
  EXPECT_EQ(k.bells(), 1) << "no node chosen";
  EXPECT_TRUE(mail.calls().empty());
  type("k");
  type("2:249");
  type(e2e::kEnter);
  type("hr");
  type(e2e::kF10);
  EXPECT_TRUE(cursor_on(14));
  EXPECT_EQ(tick(12), "yellow") << "running clears no tick";
  // Ticks and node outlast a run, so a second F10 must start the link program with the very same
  // arguments.
  type(e2e::kF10);
  auto calls = mail.calls();
  ASSERT_EQ(calls.size(), 2U);
  EXPECT_EQ(calls[1],
            (std::vector<std::string>{mail.path() + "/davlnk.exe", "/n2:249/1.0", "/h", "/r"}));
  EXPECT_EQ(calls[0], calls[1]);
}

TEST_F(Menu, TheTypicalRun) {
  type("me");
  EXPECT_EQ(k.text_at(5, 39, 13), "Meier Mailbox");
  type(e2e::kEnter);
  type("lp");
  type(e2e::kF10);
  // A single Esc ends korvent straight from the menu, with no step back to the node fields.
  k.esc();
  int status = k.wait_exit();
  ASSERT_TRUE(WIFEXITED(status));
  auto calls = mail.calls();
  ASSERT_EQ(calls.size(), 1U);
  EXPECT_EQ(calls[0],
            (std::vector<std::string>{mail.path() + "/davlnk.exe", "/n2:24/1.0", "/l", "/p"}));
  EXPECT_TRUE(e2e::same_attributes(k.attributes_now(), k.attributes_at_start()));
}

TEST_F(Menu, AllFourteenSwitchesInTableOrder) {
  type("m");
  type(e2e::kEnter);
  // Typed in item order; the three control keys give the switches /sl, /sq and /su.
  type(
      "ILAQUGS\x0c\x11\x15"
      "EHPR");
  type(e2e::kF10);
  ASSERT_EQ(mail.calls().size(), 1U);
  EXPECT_EQ(mail.calls()[0], (std::vector<std::string>{
                                 mail.path() + "/davlnk.exe", "/n2:24/1.0", "/i", "/l", "/a", "/q",
                                 "/u", "/g", "/s", "/sl", "/sq", "/su", "/e", "/h", "/p", "/r"}));
}

// Writes the README's pictures when KORVENT_PICTURES names a folder.
TEST(Pictures, MainScreenAndHelpWindowFromARealRun) {
  MailDir mail({"2:24/1.0 Meier Mailbox", "2:2402/11.0 Möbius Schleife"});
  Korvent k(mail.path());
  ASSERT_TRUE(k.wait_main_screen());
  k.send("mö");
  ASSERT_TRUE(k.wait_text(5, 39, "Möbius Schleife"));
  k.send(e2e::kEnter);
  k.send("lp");
  // P left the cursor on item 13, so four Downs pass 14, wrap to 1 and go on through 2 to 3, whose
  // mark is at column 36, row 12.
  k.send(std::string(e2e::kDown) + e2e::kDown + e2e::kDown + e2e::kDown);  // on to %AVAIL
  ASSERT_TRUE(k.wait_for([&] { return k.cursor_col() == 36 && k.cursor_row() == 12; }));
  k.settle();
  // Taken before F1, since the help window then covers part of this screen.
  std::string main_screen = k.svg();
  k.send(e2e::kF1);
  ASSERT_TRUE(k.wait_text(6, 7, "%AVAIL"));
  k.settle();
  std::string help_window = k.svg();
  EXPECT_NE(main_screen.find("<svg"), std::string::npos);
  // Without the variable the test still runs and checks the first picture, but writes no files.
  if (const char* dir = std::getenv("KORVENT_PICTURES")) {
    std::ofstream(std::string(dir) + "/main-screen.svg") << main_screen;
    std::ofstream(std::string(dir) + "/help-window.svg") << help_window;
  }
}

}  // namespace
