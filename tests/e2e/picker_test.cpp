// Choosing a node in the name and address fields, names that fill their field, and the link
// program that F10 starts.
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <string>
#include <vector>

#include "harness.h"

namespace {

using e2e::Korvent;
using e2e::MailDir;

// The tests count on the neighbours in this table: Meier and MEIER differ in case, 2:24 also
// begins 2:240, 2:249 and 2:2415, and the last two nodes share an address. A new node can change
// which entry is the first match, or the first and last when stepping wraps round.
const std::vector<std::string> kNodes = {
    "2:24/1.0 Meier Mailbox", "2:24/10.0 MEIER Point",  "2:240/1.0 Meyer Datenfunk",
    "2:249/1.0 Müller BBS",   "2:249/2.0 Mueller Bonn", "2:250/1.0 ab",
    "2:250/2.0 AC",           "2:251/1.0 Ärzte Nord",   "2:251/2.0 ärmel",
    "2:252/1.0 Node-42 Hub",  "2:2415/1.0 Pfalz",       "2:2415/1.0 Rheinland",
};
// Name order: AC, MEIER Point, Meier Mailbox, Meyer Datenfunk, Mueller Bonn, Müller BBS,
// Node-42 Hub, Pfalz, Rheinland, ab, ärmel (0x84), Ärzte Nord (0x8E).

class Picker : public e2e::KorventTest {
 protected:
  Picker() : KorventTest(kNodes) {}
  // text_at() takes the row first and then the column, while cell() takes the column first.
  // Swapped arguments still compile.
  std::string name_field() const { return k.text_at(5, 39, 36); }
  std::string address_field() const { return k.text_at(7, 39, 23); }
  // Counts cells, not bytes, by skipping UTF-8 continuation bytes: "Müller BBS" is 11 bytes but 10
  // cells, so at width 36 it gets 26 blanks. The text must not be wider than the width, since a
  // negative count would turn into a huge length.
  static std::string padded(const std::string& text, int width) {
    int cells = 0;
    for (unsigned char c : text) {
      cells += (c & 0xC0) != 0x80 ? 1 : 0;
    }
    return text + std::string(width - cells, ' ');
  }
  ::testing::AssertionResult shows(const std::string& name, const std::string& address) const {
    // Both fields are compared over their whole width, so the remains of a longer entry fail too.
    // The screen is read once, without waiting.
    if (name_field() == padded(name, 36) && address_field() == padded(address, 23)) {
      return ::testing::AssertionSuccess();
    }
    return ::testing::AssertionFailure()
           << "fields show [" << name_field() << "] [" << address_field() << "]";
  }
  // The highlighted part of a field row: the cells before the first white one, or the whole
  // text when all of it is yellow (the blanks behind a name are yellow too).
  int highlighted(int row) const {
    // With "me" typed, columns 39 and 40 are yellow and column 41 is white, which gives 2. A white
    // cell at column 39 gives 0: nothing typed.
    for (int col = 39; col <= 76; ++col) {
      if (k.cell(col, row).fg == e2e::kWhite) {
        return col - 39;
      }
    }
    std::string text = k.text_at(row, 39, 38);
    // On a row of blanks find_last_not_of gives npos, and adding 1 wraps it to 0.
    return static_cast<int>(text.find_last_not_of(' ') + 1);
  }
};

TEST_F(Picker, TypingFindsTheFirstNodeInTableOrderWithItsOwnCharactersHighlighted) {
  // Case does not matter for the match but it does for the order: capitals sort first, so MEIER
  // Point is found before Meier Mailbox.
  type("me");
  EXPECT_TRUE(shows("MEIER Point", "2:24/10.0"));
  EXPECT_EQ(highlighted(5), 2);
  type("i");
  EXPECT_EQ(highlighted(5), 3);
  EXPECT_EQ(k.cursor_col(), 42);
  EXPECT_EQ(k.cursor_row(), 5);
  // The text is now "meier m". MEIER Point goes on with P and drops out, so the search moves to
  // Meier Mailbox. Seven characters are typed: columns 39 to 45 are yellow and column 46 is the
  // first white one.
  type("er m");
  EXPECT_TRUE(shows("Meier Mailbox", "2:24/1.0"));
  EXPECT_EQ(k.text_at(5, 39, 6), "Meier ");
  EXPECT_EQ(k.cell(39, 5).fg, e2e::kYellow);
  EXPECT_EQ(k.cell(45, 5).fg, e2e::kYellow) << "the typed part in the node's own letters";
  EXPECT_EQ(k.cell(46, 5).fg, e2e::kWhite);
  EXPECT_EQ(k.cell(46, 5).bg, e2e::kBlue);
  EXPECT_EQ(k.cell(39, 7).fg, e2e::kWhite) << "the other field is white";
  EXPECT_EQ(k.bells(), 0);
  type("x");
  EXPECT_EQ(k.bells(), 1) << "no node goes on with x";
  EXPECT_TRUE(shows("Meier Mailbox", "2:24/1.0"));
  // The refused x did not join the search text, which still holds seven characters.
  EXPECT_EQ(highlighted(5), 7);
}

TEST_F(Picker, TableOrderNotAlphabeticalAndUmlautsByteForByte) {
  // Both "ab" and "AC" begin with a; AC is found because capitals come first in the table.
  type("a");
  EXPECT_TRUE(shows("AC", "2:250/2.0"));
  type("\x7f");
  type("ä");
  EXPECT_TRUE(shows("ärmel", "2:251/2.0"));
  type("\x7f");
  type("Ä");
  EXPECT_TRUE(shows("Ärzte Nord", "2:251/1.0"));
  type("\x7fmü");
  EXPECT_TRUE(shows("Müller BBS", "2:249/1.0"));
  // Two backspaces empty "mü": each takes away one character, although ü is two bytes in UTF-8.
  // The m then matches and only the Ü rings.
  type("\x7f\x7fmÜ");
  EXPECT_EQ(k.bells(), 1) << "Ü does not find ü";
}

TEST_F(Picker, KeysOutsideTheFieldAreSilentlyIgnored) {
  type("node");
  EXPECT_TRUE(shows("Node-42 Hub", "2:252/1.0"));
  type("-42");
  EXPECT_EQ(k.bells(), 0);
  // The hyphen and digits neither rang nor joined the search text, so only "Node" is highlighted.
  EXPECT_EQ(highlighted(5), 4);
  type(e2e::kDown);  // to the address field
  // With a and b left out this is "2:252", which finds Node-42 Hub.
  type("2:25a2b");
  EXPECT_TRUE(shows("Node-42 Hub", "2:252/1.0"));
  EXPECT_EQ(k.bells(), 0) << "letters are ignored in the address field";
}

TEST_F(Picker, BackspaceThroughEveryState) {
  type("mei");
  EXPECT_EQ(highlighted(5), 3);
  type(e2e::kBackspace);
  EXPECT_TRUE(shows("MEIER Point", "2:24/10.0"));
  EXPECT_EQ(highlighted(5), 2);
  // The text was back at "me", so this makes "mey" and not "meiy".
  type("y");
  EXPECT_TRUE(shows("Meyer Datenfunk", "2:240/1.0"));
  type(e2e::kBackspace);
  EXPECT_TRUE(shows("MEIER Point", "2:24/10.0")) << "the first node of the shorter text";
  type(e2e::kBackspace);
  EXPECT_EQ(highlighted(5), 1);
  type(e2e::kBackspace);
  EXPECT_TRUE(shows("", ""));
  EXPECT_EQ(k.cursor_col(), 39);
  EXPECT_EQ(k.bells(), 0);
  // The search text is already empty, so there is nothing to take away and the bell rings.
  type(e2e::kBackspace);
  EXPECT_EQ(k.bells(), 1);
  type(e2e::kF10);  // the node stays chosen, but is no longer on the screen: refused
  EXPECT_EQ(k.bells(), 2);
  EXPECT_TRUE(mail.calls().empty());
  EXPECT_TRUE(shows("", "")) << "a blank field stays blank after F10";
  type(e2e::kRight);
  EXPECT_TRUE(shows("AC", "2:250/2.0")) << "from blank, Right goes to the first entry";
}

TEST_F(Picker, LeftAndRightWrapAround) {
  // With nothing chosen yet, Left goes to the last entry of the name order.
  type(e2e::kLeft);
  EXPECT_TRUE(shows("Ärzte Nord", "2:251/1.0"));
  type(e2e::kRight);
  EXPECT_TRUE(shows("AC", "2:250/2.0"));
  type(e2e::kLeft);
  EXPECT_TRUE(shows("Ärzte Nord", "2:251/1.0"));
  type(e2e::kLeft);
  EXPECT_TRUE(shows("ärmel", "2:251/2.0"));
  EXPECT_EQ(highlighted(5), 0);
  // Stepping left no search text behind, as the 0 above shows, so m is a first character again.
  type("m");
  EXPECT_TRUE(shows("MEIER Point", "2:24/10.0")) << "after Left a new search starts from the top";
}

TEST_F(Picker, AddressFieldFindsTheLowestAddressThatBeginsWithTheText) {
  type(e2e::kUp);
  EXPECT_EQ(k.cursor_row(), 7);
  // The keys add up: "2", "2:24", "2:24/1", "2:24/10". The third still fits both 2:24/1.0 and
  // 2:24/10.0 and shows the lower; only the last 0 leaves 2:24/10.0.
  const std::pair<std::string, std::string> steps[] = {
      {"2", "2:24/1.0"},
      {":24", "2:24/1.0"},
      {"/1", "2:24/1.0"},
      {"0", "2:24/10.0"},
  };
  for (const auto& [keys, address] : steps) {
    type(keys);
    EXPECT_EQ(address_field(), padded(address, 23)) << keys;
  }
  EXPECT_EQ(name_field(), padded("MEIER Point", 36));
  EXPECT_EQ(highlighted(7), 7);
  EXPECT_EQ(k.cursor_col(), 46);
  // Three backspaces take "/10" off, and the 0 makes "2:240". The 0 stands in a string of its own
  // because it is a hex digit: written straight after \x7f it would become part of the escape.
  type(std::string(3, '\x7f') + "0");
  EXPECT_EQ(address_field(), padded("2:240/1.0", 23));
  type(e2e::kBackspace);
  type("9");
  EXPECT_EQ(address_field(), padded("2:249/1.0", 23));
  // In name order Node-42 Hub would follow Müller BBS; each field steps in its own order.
  type(e2e::kRight);
  EXPECT_EQ(address_field(), padded("2:249/2.0", 23)) << "Right steps in address order";
}

TEST_F(Picker, NodesSharingAnAddressShowTheFirstIndexEntry) {
  type("r");
  EXPECT_TRUE(shows("Rheinland", "2:2415/1.0"));
  type(e2e::kDown);
  EXPECT_EQ(k.cursor_row(), 7);
  EXPECT_TRUE(shows("Pfalz", "2:2415/1.0"))
      << "the address field shows the first entry of the address";
  type(e2e::kF10);
  ASSERT_EQ(mail.calls().size(), 1U);
  // The link program gets the address only, so for nodes that share one the argument is the same
  // whichever name is shown.
  EXPECT_EQ(mail.calls()[0][1], "/n2:2415/1.0");
}

TEST_F(Picker, UpAndDownAlternateTheFields) {
  type("p");
  // Starting from row 5, the keys are Up, Down, Up. Each changes to the other field, puts the
  // cursor at its start and leaves no typed text highlighted, while the node stays chosen.
  for (int row : {7, 5, 7}) {
    type(row == 7 ? e2e::kUp : e2e::kDown);
    EXPECT_EQ(k.cursor_row(), row);
    EXPECT_EQ(k.cursor_col(), 39);
    EXPECT_TRUE(shows("Pfalz", "2:2415/1.0"));
    EXPECT_EQ(highlighted(row), 0);
  }
}

TEST_F(Picker, F10RunsTheLinkProgramInLineModeAndKorventGoesOn) {
  type(e2e::kF10);
  EXPECT_EQ(k.bells(), 1) << "no node chosen yet";
  EXPECT_TRUE(mail.calls().empty());
  type("pf");
  type(e2e::kF10);
  type(e2e::kF10);
  auto calls = mail.calls();
  ASSERT_EQ(calls.size(), 2U);
  for (const auto& call : calls) {
    EXPECT_EQ(call, (std::vector<std::string>{mail.path() + "/davlnk.exe", "/n2:2415/1.0"}));
  }
  EXPECT_EQ(mail.modes(), (std::vector<std::string>{"line", "line"}));
  EXPECT_EQ(highlighted(5), 0) << "F10 empties the search text";
  EXPECT_TRUE(shows("Pfalz", "2:2415/1.0"));
  // If "pf" were still in the search text, this would make "pfr", which no node begins with, and
  // the bell would ring.
  type("r");
  EXPECT_TRUE(shows("Rheinland", "2:2415/1.0"));
  k.esc();
  EXPECT_EQ(WEXITSTATUS(k.wait_exit()), 0);
  EXPECT_TRUE(e2e::same_attributes(k.attributes_now(), k.attributes_at_start()));
}

TEST_F(Picker, APasteIsTypedInAFieldAndDroppedInTheMenu) {
  type(e2e::kDown);  // the address field
  type("\x1b[200~2:2415/1.0\r\n\x1b[201~");
  EXPECT_TRUE(shows("Pfalz", "2:2415/1.0"));
  EXPECT_EQ(highlighted(7), 10) << "every pasted character typed";
  EXPECT_EQ(k.cursor_row(), 7) << "the pasted line end did not leave the field";
  // The field already holds the whole address, so the 9 makes "2:2415/1.09", which no node begins
  // with.
  type("\x1b[200~9\x1b[201~");
  EXPECT_EQ(k.bells(), 1) << "a pasted digit that matches nothing rings, as a typed one";
  type(e2e::kEnter);
  // Typed, l and q would tick %LIST and %QUERY in rows 11 and 13. The bare ESC stands right before
  // the end mark, so the mark must still be recognised after it.
  type("\x1b[200~lq\x1b\x1b[201~");
  EXPECT_EQ(k.text_at(11, 36, 1), " ") << "no tick from a paste";
  EXPECT_EQ(k.text_at(13, 36, 1), " ");
  EXPECT_TRUE(k.running()) << "a pasted ESC is no Esc";
  EXPECT_EQ(k.bells(), 1);
}

TEST_F(Picker, ALinkProgramsOwnOutputStaysUntilTheMainScreenIsDrawnAgain) {
  const std::string said = "LINK SAGT HALLO";
  mail.write("davlnk.exe", "#!/bin/sh\nprintf '\\033[20;5H" + said + "'\n");
  // Keeps what the picture shows in the 15 cells that the program's text will cover, to compare
  // with at the end.
  std::string picture = k.text_at(20, 5, 15);
  type("pf");
  type(e2e::kF10);
  ASSERT_EQ(k.text_at(20, 5, 15), said);
  type(e2e::kRight);
  EXPECT_EQ(k.text_at(20, 5, 15), said) << "a field redraws only its two fields";
  type(e2e::kEnter);
  type("l");
  type(e2e::kF10);
  type(e2e::kDown);
  EXPECT_EQ(k.text_at(20, 5, 15), said) << "the menu redraws nothing";
  // n leaves the menu for the name field, and that is the step that paints the main screen over
  // the program's text.
  type("n");
  EXPECT_EQ(k.text_at(20, 5, 15), picture) << "leaving the menu draws the main screen";
}

TEST(PickerEdges, EmptyNodeTableBeepsOnEveryCharacterAndIgnoresLeftAndRight) {
  MailDir mail;
  Korvent k(mail.path());
  ASSERT_TRUE(k.wait_main_screen());
  k.settle();
  // Each key on its own, as typed: keys that arrive together share one frame and one bell.
  for (std::string_view key : {"a", "b", e2e::kLeft, e2e::kRight}) {
    k.send(key);
    k.settle();
  }
  // One bell each for a and b; Left and Right find no entry to go to and stay silent.
  EXPECT_EQ(k.bells(), 2);
  k.send(e2e::kF10);
  k.settle();
  EXPECT_EQ(k.bells(), 3);
  EXPECT_TRUE(mail.calls().empty());
  k.send(e2e::kEnter);  // to the menu, with no node chosen
  k.send("l");
  k.settle();
  EXPECT_EQ(k.text_at(11, 36, 1), "X");
}

// A node file that holds nothing, or whose last record was cut short, is said in the notice row
// at the start, until the next key.
TEST(PickerEdges, AnEmptyOrTornNodeFileIsSaidAtTheStart) {
  const struct {
    std::vector<std::string> nodes;
    // Bytes put behind the whole records. Both sizes used are below the 512 bytes of a record, so
    // they can never make up another node.
    std::size_t torn;
    std::string said;
  } cases[] = {
      {{}, 0, "Knotendatei leer: kein Knoten zum Auswählen"},
      {{}, 100, "Knotendatei ohne ganzen Eintrag: 100 Bytes nicht geladen"},
      {{"2:24/1.0 Meier"},
       300,
       "Letzter Eintrag der Knotendatei unvollständig: 300 Bytes nicht geladen"},
      {{"2:24/1.0 Meier"}, 0, ""},
  };
  for (const auto& c : cases) {
    MailDir mail(c.nodes);
    mail.write("DAVRO.ND", mail.read("DAVRO.ND") + std::string(c.torn, 'x'));
    Korvent k(mail.path());
    ASSERT_TRUE(k.wait_main_screen());
    k.settle();
    std::string row = k.text_at(22, 3, 76);
    // The row is cut after its last character that is not blank. On an empty row npos + 1 is 0,
    // which leaves "", as the last case expects.
    EXPECT_EQ(row.substr(0, row.find_last_not_of(' ') + 1), c.said);
    k.send(e2e::kDown);  // the next key takes it away
    EXPECT_TRUE(k.wait_text(22, 3, std::string(76, ' '))) << c.said;
    k.esc();
    EXPECT_EQ(WEXITSTATUS(k.wait_exit()), 0);
  }
}

TEST(PickerEdges, AOneNodeTableStaysOnItsNode) {
  MailDir mail({"1:1/1.0 Einzig"});
  Korvent k(mail.path());
  ASSERT_TRUE(k.wait_main_screen());
  // With a single entry, each step wraps round to the same node.
  for (const char* step : {e2e::kLeft, e2e::kLeft, e2e::kRight}) {
    k.send(step);
    EXPECT_TRUE(k.wait_text(5, 39, "Einzig "));
  }
}

TEST(PickerEdges, NamesWithAnyByteNeverBreakTheScreen) {
  MailDir mail;
  std::string record(512, '\0');
  record[0] = 2;
  record[2] = 7;
  // The replacement is exactly 37 bytes, 16 written out and 21 Z, so the record keeps its 512
  // bytes and the fields behind the name stay in place. ESC and BEL must show as ← and •; if they
  // reached the terminal raw, the clear sequence would wipe the picture.
  record.replace(8, 37, "A%s%n\x1b[2J\x1b]0;x\x07 " + std::string(21, 'Z'));
  mail.write("DAVRO.ND", record);
  Korvent k(mail.path());
  ASSERT_TRUE(k.wait_main_screen());
  k.send("a");
  ASSERT_TRUE(k.wait_text(5, 39, "A%s%n←[2J←]0;x• ZZ"));
  EXPECT_TRUE(k.wait_main_screen()) << "the picture is still there";
  EXPECT_EQ(k.text_at(5, 75, 1), "Z") << "37 characters reach one cell past the field";
  // The address comes from the record's own bytes: 2 at offset 0, 7 at offset 2, and the rest
  // zero.
  EXPECT_EQ(k.text_at(7, 39, 8), "2:7/0.0 ");
}

TEST(PickerEdges, DirectoryWithShellCharactersStartsExactlyTheLinkProgram) {
  MailDir mail({"2:240/1.0 Meyer"}, "/mail dir; $(touch pwned) 'q\" &");
  Korvent k(mail.path());
  ASSERT_TRUE(k.wait_main_screen());
  k.send("m");
  k.send(e2e::kF10);
  ASSERT_TRUE(k.wait_for([&] { return mail.calls().size() == 1; }));
  EXPECT_EQ(mail.calls()[0],
            (std::vector<std::string>{mail.path() + "/davlnk.exe", "/n2:240/1.0"}));
  // A shell given this directory name would have run the touch inside it and left the file here.
  EXPECT_EQ(access("pwned", F_OK), -1);
}

TEST(PickerEdges, InterruptDuringTheLinkProgramDoesNotEndKorvent) {
  MailDir mail({"2:240/1.0 Meyer"});
  // The stand-in interrupts its whole process group, as Ctrl-C at the terminal would.
  mail.write("davlnk.exe",
             "#!/bin/sh\necho run >> \"$KORVENT_TEST_RECORD\"\nkill -INT 0\n"
             "kill -QUIT 0\nexit 0\n");
  chmod(mail.file("davlnk.exe").c_str(), 0755);
  Korvent k(mail.path());
  ASSERT_TRUE(k.wait_main_screen());
  k.send("m");
  k.send(e2e::kF10);
  // The script writes its line before it signals the group, because the signal ends the script as
  // well.
  ASSERT_TRUE(k.wait_for([&] { return mail.read("calls.txt") == "run\n"; }));
  k.settle();
  EXPECT_TRUE(k.running());
  k.send(e2e::kLeft);
  EXPECT_TRUE(k.wait_text(5, 39, "Meyer"));
  // The same interrupt that left korvent running during the link program must now end it.
  k.send("\x03");
  int status = k.wait_exit();
  EXPECT_TRUE(WIFSIGNALED(status)) << "Ctrl-C ends korvent again once the run is over";
}

TEST(PickerEdges, MissingOrFailingLinkProgramLeavesKorventRunning) {
  MailDir mail({"2:240/1.0 Meyer"});
  // The empty string stands for no program at all: the file is unlinked and not written again. The
  // second round has a program that runs and exits with status 3.
  for (const char* program : {"", "#!/bin/sh\nexit 3\n"}) {
    unlink(mail.file("davlnk.exe").c_str());
    if (*program != '\0') {
      mail.write("davlnk.exe", program);
      chmod(mail.file("davlnk.exe").c_str(), 0755);
    }
    Korvent k(mail.path());
    ASSERT_TRUE(k.wait_main_screen());
    k.send("m");
    k.send(e2e::kF10);
    k.settle();
    k.send(e2e::kLeft);
    EXPECT_TRUE(k.wait_text(5, 39, "Meyer"));
    EXPECT_TRUE(k.running());
    k.esc();
    EXPECT_EQ(WEXITSTATUS(k.wait_exit()), 0);
  }
}

TEST(Names, AFullNameLeavesNothingBehindForAShorterOne) {
  MailDir mail({"2:24/1.0 " + std::string(37, 'L'), "2:24/2.0 Lu"});
  Korvent k(mail.path());
  ASSERT_TRUE(k.wait_main_screen());
  k.settle();
  // The field covers columns 39 to 74, so column 75 belongs to the picture. A name of 37
  // characters overwrites it, and the shorter name must bring this cell back.
  e2e::Cell before = k.cell(75, 5);
  k.send("l");
  ASSERT_TRUE(k.wait_text(5, 75, "L")) << "37 characters reach one cell past the field";
  k.send(e2e::kRight);
  ASSERT_TRUE(k.wait_text(5, 39, "Lu "));
  k.settle();
  EXPECT_EQ(k.cell(75, 5).text, before.text) << "the picture's cell is back";
  EXPECT_EQ(k.cell(75, 5).bg, before.bg);
}

// The first screen is written before the nodes are put in order: keys typed as it appears
// wait for the order and count, every one.
TEST(PickerAtStart, KeysTypedAsTheFirstScreenAppearsFindTheirNode) {
  std::vector<std::string> nodes;
  nodes.reserve(200001);
  for (int i = 0; i < 200000; ++i) {
    // Each number gives an address of its own: 65000 becomes 2:5000/2.0, with the remainder before
    // the slash and the quotient behind it.
    nodes.push_back("2:" + std::to_string(i % 30000) + "/" + std::to_string(i / 30000) +
                    ".0 Knoten " + std::to_string(i));
  }
  // The only name with z, so "zu" has one possible match, at the far end of the order.
  nodes.emplace_back("3:1/1.0 Zulu");
  MailDir mail(nodes);
  Korvent k(mail.path());
  ASSERT_TRUE(k.wait_main_screen());
  // Sent without settle(), so that the keys can arrive while the nodes are still being put in
  // order. A key tried against an unfinished table could ring, which the last check rules out.
  k.send("zu");
  ASSERT_TRUE(k.wait_text(5, 39, "Zulu", 20000));
  EXPECT_EQ(k.text_at(7, 39, 8), "3:1/1.0 ");
  EXPECT_EQ(k.bells(), 0);
}

}  // namespace
