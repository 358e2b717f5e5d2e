/*
 * Checks what the console layer queues for the terminal and what it remembers of the screen. The
 * drawing calls, out_raw and out_text add bytes to one pending buffer, converted from code page
 * 850 to the chosen codeset, and update the model behind out_screen, from which out_repaint draws.
 * out_raw lets escape sequences through, while out_text shows control bytes as characters. Codeset
 * and buffer outlive a test, so the fixture resets both before and after. The other tests take
 * ScreenModel, utf8 and Charset by themselves.
 */
#include "console/output.h"

#include <gtest/gtest.h>

#include <string>

#include "console/charset.h"
#include "console/cp850.h"
#include "console/screen.h"
#include "console/utf8.h"

namespace {

class Output : public ::testing::Test {
 protected:
  void SetUp() override {
    out_set_codeset("IBM850");
    out_discard();
  }
  void TearDown() override {
    out_set_codeset("IBM850");
    out_discard();
  }
};

TEST_F(Output, PrimitivesWriteExactBytes) {
  struct Case {
    void (*draw)();
    std::string bytes;
  };
  // setcolor takes the background as a foreground number and adds 10, so 34 goes out as 44. gotoxy
  // takes the column first, but the sequence has the row first.
  const Case cases[] = {
      {[] { setcolor(33, 34); }, "\x1b[1;33;44m"}, {[] { setcolor(37, 30); }, "\x1b[1;37;40m"},
      {[] { gotoxy(39, 5); }, "\x1b[5;39H"},       {[] { gotoxy(0, 0); }, "\x1b[0;0H"},
      {[] { clrscr(); }, "\x1b[1;37;40m\x1b[2J"},  {[] { beep(); }, "\x07"},
  };
  for (const Case& c : cases) {
    out_discard();
    c.draw();
    EXPECT_EQ(out_pending(), c.bytes);
  }
}

TEST_F(Output, CodePageIsWrittenInTheLocalesSetOneCellPerCharacter) {
  const std::string picture = "\x1b[1;33;44m\xC9\xCD\xBB M\x81ller \x84\xE1\x9B\xB1";
  struct Case {
    const char* codeset;
    std::string bytes;
  };
  // The DEC line set has single frames only: l, q and k draw ┌, ─ and ┐, and a draws the shade. No
  // switch back follows the last shade, as no ASCII character comes after it.
  const Case cases[] = {
      {"IBM850", picture},
      {"UTF-8", "\x1b[1;33;44m╔═╗ Müller äßø▒"},
      // No box drawing in ASCII: the DEC line set, then ASCII again; letters lose their dots.
      {"ANSI_X3.4-1968", "\x1b[1;33;44m\x1b(0lqk\x1b(B Muller aso\x1b(0a"},
      {"ISO-8859-1", "\x1b[1;33;44m\x1b(0lqk\x1b(B M\xFCller \xE4\xDF\xF8\x1b(0a"},
      // KOI8-R has the double frame, but its light shade only in 0x80..0x9F: a C1 control.
      {"KOI8-R", "\x1b[1;33;44m\xA5\xA0\xA8 Muller aso\x1b(0a"},
  };
  for (const Case& c : cases) {
    out_set_codeset(c.codeset);
    out_discard();
    out_raw(picture);
    EXPECT_EQ(out_pending(), c.bytes) << c.codeset;
  }
}

// Bytes 0x80 to 0x9F can act as control codes on a terminal. CP1252 has printable characters
// there, such as ƒ at 0x83, and these have to be replaced as well.
TEST_F(Output, NoC1ByteReachesATerminalThatIsNotCodePage850) {
  std::string every_byte;
  for (int byte = 0x20; byte <= 0xFF; ++byte) {
    every_byte.push_back(static_cast<char>(byte));
  }
  for (const char* codeset : {"ANSI_X3.4-1968", "ISO-8859-1", "ISO-8859-15", "KOI8-R", "CP1252"}) {
    out_set_codeset(codeset);
    out_discard();
    out_raw(every_byte);
    out_text(std::string("\x01\x1b\x7f", 3));
    int cells = 0;
    const std::string& sent = out_pending();
    for (std::size_t i = 0; i < sent.size(); ++i) {
      auto byte = static_cast<unsigned char>(sent[i]);
      EXPECT_FALSE(byte >= 0x80 && byte <= 0x9F) << codeset << " byte " << int{byte};
      if (byte == 0x1B) {
        i += 2;  // ESC ( 0 or ESC ( B: a set switch, no cell
        continue;
      }
      ++cells;
    }
    // The 224 bytes from 0x20 to 0xFF and the three from out_text make 227 cells.
    EXPECT_EQ(cells, 0xFF - 0x20 + 1 + 3) << codeset << ": one cell per character";
  }
}

// IBM850 gets ? for ESC, since the code page byte for ← is the control byte 0x1B itself, while
// UTF-8 can encode the arrow. The %s must come out unchanged, as text and not as a format.
TEST_F(Output, NodeTextNeverCarriesControlBytes) {
  out_text("a\x1b[2Jb\x07%s");
  EXPECT_EQ(out_pending(), "a?[2Jb?%s");
  out_set_codeset("UTF-8");
  out_discard();
  out_text("a\x1b[2J\x81");
  EXPECT_EQ(out_pending(), "a←[2Jü");
}

TEST_F(Output, ModelKeepsEveryCellAndTheBellIsNoPartOfIt) {
  out_raw("old");
  clrscr();
  gotoxy(2, 3);
  setcolor(33, 34);
  beep();
  out_text("n\x01w");
  const ScreenModel& screen = out_screen();
  EXPECT_EQ(screen.at(1, 1).ch, U' ') << "the clear wiped the old text";
  EXPECT_EQ(screen.at(2, 3).ch, U'n');
  EXPECT_EQ(screen.at(3, 3).ch, U'☺');
  EXPECT_EQ(screen.at(4, 3).ch, U'w');
  EXPECT_EQ(screen.at(4, 3).colour, (ScreenModel::Colour{33, 44, true}));
  EXPECT_EQ(screen.at(5, 3).colour, (ScreenModel::Colour{37, 40, true}));
  EXPECT_EQ(screen.cursor_col(), 5);
  EXPECT_EQ(screen.cursor_row(), 3);

  out_discard();
  out_raw("\x1b[1;37;40m\x1b[2J");
  gotoxy(2, 3);
  setcolor(33, 34);
  out_raw("n");
  // The repaint is added behind what is already pending, so it is cut out from here.
  std::size_t before = out_pending().size();
  out_repaint();
  std::string repaint = out_pending().substr(before);
  EXPECT_EQ(repaint.find('\x07'), std::string::npos);
  EXPECT_EQ(repaint.rfind("\x1b[0;1;37;40m\x1b[2J\x1b[1;1H", 0), 0U) << repaint.substr(0, 40);
  EXPECT_NE(repaint.find("\x1b[3;1H \x1b[0;1;33;44mn\x1b[0;1;37;40m "), std::string::npos);
  // The last 18 bytes are 12 for the colour and 6 for the cursor, which stands in column 3 after
  // the n.
  EXPECT_EQ(repaint.substr(repaint.size() - 18), "\x1b[0;1;33;44m\x1b[3;3H")
      << "colour and cursor as they were";
}

TEST_F(Output, RepaintStaysTheSameSizeHoweverLongTheSession) {
  clrscr();
  for (int i = 0; i < 20000; ++i) {
    gotoxy(7, 6 + i % 11);
    out_raw(std::string(67, static_cast<char>('A' + i % 26)));
  }
  out_discard();
  clrscr();
  out_repaint();
  std::size_t fresh = out_pending().size();
  for (int i = 0; i < 20000; ++i) {
    gotoxy(7, 6 + i % 11);
    out_raw(std::string(67, 'x'));
  }
  std::size_t before = out_pending().size();
  out_repaint();
  // Replaying the history would send 1.34 million letters (20000 times 67). Drawn from the model,
  // the repaint may differ from a fresh one by a few sequences at most.
  EXPECT_LT(out_pending().size() - before, fresh + 200);
}

TEST(ScreenModel, CursorWrapsAtTheLastColumnAndStaysOnTheScreen) {
  ScreenModel screen;
  screen.sequence("1;79", 'H');
  screen.put(U'a');
  screen.put(U'b');
  EXPECT_EQ(screen.cursor_col(), 80) << "the wrap waits for the next character";
  screen.put(U'c');
  EXPECT_EQ(screen.at(80, 1).ch, U'b');
  EXPECT_EQ(screen.at(1, 2).ch, U'c');
  // Positions off the screen are pulled to the nearest edge: 0 becomes 1, and below, row 99
  // becomes 25 and column 200 becomes 80.
  screen.sequence("0;0", 'H');
  EXPECT_EQ(screen.cursor_row(), 1);
  EXPECT_EQ(screen.cursor_col(), 1);
  screen.sequence("99;200", 'H');
  EXPECT_EQ(screen.cursor_row(), 25);
  EXPECT_EQ(screen.cursor_col(), 80);
  screen.control('\r');
  screen.control('\n');
  EXPECT_EQ(screen.cursor_row(), 25) << "no row past the last";
  screen.sequence("0;1;31;47", 'm');
  EXPECT_EQ(screen.colour(), (ScreenModel::Colour{31, 47, true}));
  screen.sequence("0", 'm');
  EXPECT_EQ(screen.colour(), ScreenModel::Colour{});
  screen.sequence("5", 'A');  // a sequence the model does not know changes nothing
  EXPECT_EQ(screen.cursor_row(), 25);
}

TEST_F(Output, CodePageTableRoundTrips) {
  for (int byte = 0x80; byte <= 0xFF; ++byte) {
    std::string utf8 = cp850::to_utf8(std::string(1, static_cast<char>(byte)));
    std::string back;
    ASSERT_TRUE(cp850::from_utf8(utf8, back)) << byte;
    EXPECT_EQ(back, std::string(1, static_cast<char>(byte)));
  }
  std::string out;
  EXPECT_FALSE(cp850::from_utf8("€", out)) << "no byte for the euro sign";
  EXPECT_FALSE(cp850::from_utf8("\xC3", out)) << "cut character";
  // C0 BC would be a two-byte form of <, which UTF-8 allows only as one byte.
  EXPECT_FALSE(cp850::from_utf8("\xC0\xBC", out)) << "overlong form";
}

TEST(Utf8, DecodesOneCharacterOrSaysWhyNot) {
  using Status = utf8::Decoded::Status;
  struct Case {
    std::string bytes;
    Status status;
    char32_t ch;
    std::size_t length;
  };
  // Incomplete means that more bytes could still finish the character, Malformed that none can.
  // The length says how many bytes belong to the result: C3 before an x is given up alone, with
  // length 1, and the x is left for the next call.
  const Case cases[] = {
      {"a", Status::Ok, U'a', 1},
      {"ä!", Status::Ok, U'ä', 2},
      {"─", Status::Ok, U'─', 3},
      {"\xF0\x9F\x98\x80", Status::Ok, 0x1F600, 4},
      {"\xE2\x94", Status::Incomplete, 0, 2},
      {"\x80", Status::Malformed, 0, 1},          // a lone continuation byte
      {"\xC3x", Status::Malformed, 0, 1},         // cut short: x starts anew
      {"\xE0\x83\xBC", Status::Malformed, 0, 3},  // overlong form of ü
      {"\xED\xA0\x80", Status::Malformed, 0, 3},  // a surrogate
      {"\xF5\x80\x80\x80", Status::Malformed, 0, 1},
  };
  for (const Case& c : cases) {
    utf8::Decoded d = utf8::decode(c.bytes);
    EXPECT_EQ(d.status, c.status) << testing::PrintToString(c.bytes);
    EXPECT_EQ(d.length, c.length) << testing::PrintToString(c.bytes);
    if (c.status == Status::Ok) {
      EXPECT_EQ(d.ch, c.ch);
      std::string back;
      utf8::append(back, d.ch);
      EXPECT_EQ(back, c.bytes.substr(0, c.length));
    }
  }
}

TEST(Charset, TypedBytesOfTheLocalesSet) {
  Charset latin1("ISO-8859-1");
  ASSERT_TRUE(latin1.typed_bytes());
  // The table starts at byte 0x80 and gives the code page 850 byte or -1: an ä typed as 0xE4
  // becomes 0x84.
  EXPECT_EQ((*latin1.typed_bytes())[0xE4 - 0x80], 0x84);
  EXPECT_EQ((*latin1.typed_bytes())[0x80 - 0x80], -1) << "a C1 control is no character";
  Charset ascii("ANSI_X3.4-1968");
  EXPECT_EQ((*ascii.typed_bytes())[0xE4 - 0x80], -1);
  // UTF-8 writes no character above 0x7F as a single byte, and IBM850 bytes are already those of
  // the code page, so neither has a table.
  EXPECT_FALSE(Charset("UTF-8").typed_bytes());
  EXPECT_FALSE(Charset("IBM850").typed_bytes());
}

}  // namespace
