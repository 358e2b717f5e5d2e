/*
 * Checks the exact bytes that Writer and Console send for a drawing. Writers are mostly given
 * descriptor -1, and queue() followed by take_frame() hands over the output as a string. After
 * pass_through() the design's own sequences are streamed with only colours and characters adapted;
 * otherwise a frame carries what differs from the frame before. A first take_frame() therefore
 * often clears the way, so that the next one shows only the step under test.
 */
#include "console/internal/writer.h"

#include <fcntl.h>
#include <gtest/gtest.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <functional>
#include <string>
#include <thread>

#include "console/console.h"
#include "scripted_console.h"

namespace {

using Source = ScreenModel::Source;

TEST(Console, PrimitivesWriteExactBytes) {
  struct Case {
    std::function<void(Console&)> draw;
    std::string bytes;
  };
  // Each case gets a console of its own, so no colour or cursor carries over. gotoxy takes column
  // then row, but the sequence has the row first: (39, 5) becomes 5;39. Position (0, 0) goes out
  // as it is, and clrscr sets its colour before clearing, because the cleared cells take it.
  const Case cases[] = {
      {[](Console& c) { c.setcolor(Colour::Yellow, Colour::Blue); }, "\x1b[1;33;44;93m"},
      {[](Console& c) { c.setcolor(Colour::White, Colour::Black); }, "\x1b[1;37;40;97m"},
      {[](Console& c) { c.gotoxy(39, 5); }, "\x1b[5;39H"},
      {[](Console& c) { c.gotoxy(0, 0); }, "\x1b[0;0H"},
      {[](Console& c) { c.clrscr(); }, "\x1b[1;37;40;97m\x1b[2J"},
      {[](Console& c) { c.beep(); }, "\x07"},
      {[](Console& c) { c.resetcolor(); }, "\x1b[0m"},
  };
  for (const Case& c : cases) {
    ScriptedConsole script;
    c.draw(script.console);
    EXPECT_EQ(script.writes(), std::vector<std::string>{c.bytes}) << "one write";
  }
}

TEST(Writer, CodePageIsWrittenInTheLocalesSetOneCellPerCharacter) {
  const std::string picture = "\x1b[1;33;44m\xC9\xCD\xBB M\x81ller \x84\xE1\x9B\xB1";
  struct Case {
    const char* codeset;
    std::string bytes;
  };
  const Case cases[] = {
      {"IBM850", "\x1b[1;33;44;93m\xC9\xCD\xBB M\x81ller \x84\xE1\x9B\xB1"},
      {"UTF-8", "\x1b[1;33;44;93m╔═╗ Müller äßø▒"},
      // No box drawing in ASCII: the DEC line set, then ASCII again; letters lose their dots.
      {"ANSI_X3.4-1968", "\x1b[1;33;44;93m\x1b(0lqk\x1b(B Muller aso\x1b(0a"},
      {"ISO-8859-1", "\x1b[1;33;44;93m\x1b(0lqk\x1b(B M\xFCller \xE4\xDF\xF8\x1b(0a"},
      // KOI8-R has the double frame, but its light shade only in 0x80..0x9F: a C1 control.
      {"KOI8-R", "\x1b[1;33;44;93m\xA5\xA0\xA8 Muller aso\x1b(0a"},
  };
  for (const Case& c : cases) {
    Writer writer(-1, c.codeset);
    writer.pass_through();
    writer.queue(picture, Source::Design);
    // The cases ending in 'a' end inside the DEC line set, where that letter is the shade, so the
    // frame must switch back to ASCII before it ends.
    EXPECT_EQ(writer.take_frame(), c.bytes + (c.bytes.back() == 'a' ? "\x1b(B" : "")) << c.codeset;
  }
}

TEST(Writer, TheNoticeOfAWindowTooSmallStandsAloneAndTheScreenComesBackWhole) {
  Writer writer(-1, "ANSI_X3.4-1968");
  // The literal is split after \xCD because a hex escape takes every hex digit that follows, and
  // would swallow the "ab".
  writer.queue(
      "\x1b[1;37;40m\x1b[2J\x1b[1;1H\xCD"
      "ab",
      Source::Design);
  writer.take_frame();
  // One column short of 80 is enough to replace the screen with the notice.
  writer.fit_window(79, 24, false);
  std::string notice = writer.take_frame();
  // rfind with position 0 looks only at the start, so this asks whether the notice begins with the
  // reset, the clear and the text.
  EXPECT_EQ(notice.rfind("\x1b[0m\x1b[2J\x1b[1;1HFenster zu klein: mindestens 80x24 n", 0), 0U);
  EXPECT_NE(notice.find("(jetzt 79x24), Esc beendet"), std::string::npos);
  writer.queue("x", Source::Design);
  EXPECT_EQ(writer.take_frame(), "") << "what is drawn meanwhile stays in the model";
  writer.fit_window(80, 24, false);
  std::string back = writer.take_frame();
  EXPECT_NE(back.find("\x1b[2J"), std::string::npos);
  EXPECT_NE(back.find("\x1b(0q\x1b(Bab"), std::string::npos) << "the whole screen again";
}

// Bold on one of the eight colours also names that colour's bright form, for terminals whose
// bold no longer brightens; everything else passes as it came.
TEST(Writer, ABoldColourGetsItsBrightFormAdded) {
  struct Case {
    std::string design;
    std::string sent;
  };
  // The bright form is the foreground's number plus 60, added at the end of the sequence: 36 with
  // bold appends 96, after the background.
  const Case cases[] = {
      {"\x1b[1;33;41m", "\x1b[1;33;41;93m"},
      {"\x1b[1;30;47m", "\x1b[1;30;47;90m"},
      {"\x1b[0;1;36;40m", "\x1b[0;1;36;40;96m"},
      {"\x1b[1;33m\x1b[44m", "\x1b[1;33;93m\x1b[44;93m"},          // bold yellow still in force
      {"\x1b[33;41m\x1b[0m\x1b[1m", "\x1b[33;41m\x1b[0m\x1b[1m"},  // no bold, or no colour
      {"\x1b[1;39;44m", "\x1b[1;39;44m"},                          // the terminal's own colour
      {"\x1b[1;33", "\x1b[1;33"},                                  // cut off: passes on unseen
  };
  for (const Case& c : cases) {
    Writer writer(-1, "IBM850");
    writer.pass_through();
    writer.queue(c.design, Source::Design);
    EXPECT_EQ(writer.take_frame(), c.sent) << testing::PrintToString(c.design);
  }
}

// In a larger window every position moves to where the screen sits, and the whole window is
// cleared in the clear colour once.
TEST(Writer, MarginsMoveEveryPositionAndTheWindowIsClearedOnce) {
  Writer writer(-1, "IBM850");
  writer.fit_window(120, 40, false);
  // Half of what the window has beyond 80x25, rounded down: (120-80)/2 = 20 columns and (40-25)/2
  // = 7 rows.
  ASSERT_EQ(writer.margins(), (Writer::Margins{20, 7}));
  writer.queue("\x1b[1;37;40m\x1b[2J\x1b[2;2Hab\x1b[25;80Hz", Source::Design);
  // Row 2, column 2 moves to 9;22, and 25;80 to 32;100. The closing move is needed because the
  // model's cursor waits at column 80 after the z, while in this wider window the terminal's
  // cursor has gone on to the next column.
  EXPECT_EQ(writer.take_frame(), "\x1b[0;1;37;97;40m\x1b[2J\x1b[9;22Hab\x1b[32;100Hz\x1b[32;100H");
  writer.queue("\x1b[1;37;40m\x1b[2J\x1b[2;2Hab", Source::Design);
  // The space wipes the z, and needs no move first because the cursor already stands on that cell.
  // Then the cursor goes behind "ab", at column 4+20 and row 2+7.
  EXPECT_EQ(writer.take_frame(), " \x1b[9;24H")
      << "the design's clear again: only what differs, the window is clear already";
}

TEST(Writer, NoC1ByteReachesATerminalThatIsNotCodePage850) {
  std::string every_byte;
  for (int byte = 0x20; byte <= 0xFF; ++byte) {
    every_byte.push_back(static_cast<char>(byte));
  }
  // These sets use one byte per character, so bytes can be counted as cells. CP1252 has printable
  // characters in 0x80..0x9F, and even those must not be sent.
  for (const char* codeset : {"ANSI_X3.4-1968", "ISO-8859-1", "ISO-8859-15", "KOI8-R", "CP1252"}) {
    Writer writer(-1, codeset);
    writer.pass_through();
    writer.queue(every_byte, Source::Design);
    writer.queue(std::string("\x01\x1b\x7f", 3), Source::Text);
    int cells = 0;
    const std::string sent = writer.take_frame();
    for (std::size_t i = 0; i < sent.size(); ++i) {
      auto byte = static_cast<unsigned char>(sent[i]);
      EXPECT_FALSE(byte >= 0x80 && byte <= 0x9F) << codeset << " byte " << int{byte};
      if (byte == 0x1B) {
        // With the loop's own step this passes all three bytes of the switch.
        i += 2;  // ESC ( 0 or ESC ( B: a set switch, no cell
        continue;
      }
      ++cells;
    }
    // 224 bytes of design and 3 of text make 227 cells; the escape in the text counts as a
    // character, since text obeys no sequence.
    EXPECT_EQ(cells, 0xFF - 0x20 + 1 + 3) << codeset << ": one cell per character";
  }
}

TEST(Writer, NodeTextNeverCarriesControlBytes) {
  Writer cp850(-1, "IBM850");
  // Takes the first frame away, so that the next holds only the text.
  cp850.take_frame();
  cp850.queue("a\x1b[2Jb\x07%s", Source::Text);
  // Code page 850 has no byte for the pictures of ESC and BEL, so each becomes a question mark,
  // while UTF-8 below can show the arrow. The rest of the sequence stands as plain characters and
  // clears nothing.
  EXPECT_EQ(cp850.take_frame(), "a?[2Jb?%s");
  Writer utf8(-1, "UTF-8");
  utf8.take_frame();
  utf8.queue("a\x1b[2J\x81", Source::Text);
  EXPECT_EQ(utf8.take_frame(), "a←[2Jü");
}

TEST(Writer, ModelKeepsEveryCellAndTheBellIsNoPartOfIt) {
  Writer writer(-1, "IBM850");
  // The cursor ends at column 2 of row 3 with yellow on blue set, so the three characters queued
  // below fill columns 2 to 4 and leave it at column 5. That cell still has the white on black of
  // the clear.
  writer.queue("old\x1b[1;37;40m\x1b[2J\x1b[3;2H\x1b[1;33;44m", Source::Design);
  writer.bell();
  writer.queue("n\x01w", Source::Text);
  const ScreenModel& screen = writer.screen();
  EXPECT_EQ(screen.at(1, 1).ch, U' ') << "the clear wiped the old text";
  EXPECT_EQ(screen.at(2, 3).ch, U'n');
  EXPECT_EQ(screen.at(3, 3).ch, U'☺');
  EXPECT_EQ(screen.at(4, 3).pen, (Pen{Colour::Yellow, Colour::Blue, true}));
  EXPECT_EQ(screen.at(5, 3).pen, (Pen{Colour::White, Colour::Black, true}));
  EXPECT_EQ(screen.cursor_col(), 5);
  EXPECT_EQ(screen.cursor_row(), 3);

  std::string first = writer.take_frame();
  EXPECT_EQ(std::count(first.begin(), first.end(), '\x07'), 1);
  writer.repaint();
  std::string repaint = writer.take_frame();
  EXPECT_EQ(repaint.find('\x07'), std::string::npos) << "a repaint does not ring again";
  EXPECT_EQ(repaint.rfind("\x1b[0;1;37;97;40m\x1b[2J", 0), 0U) << repaint.substr(0, 40);
  // Code page 850 has no byte for the picture of 0x01: a stand-in.
  EXPECT_NE(repaint.find("\x1b[3;2H\x1b[33;93;44mn?w"), std::string::npos);
  const std::string back = "\x1b[33;93;44mn?w";
  EXPECT_EQ(repaint.substr(repaint.size() - back.size()), back)
      << "colour and cursor as they were: where the last cell leaves them";
}

TEST(Writer, AKeyThatChangesNothingSendsOnlyItsBellAndOneBellAFrame) {
  Writer writer(-1, "UTF-8");
  writer.queue("\x1b[1;37;40m\x1b[2J\x1b[1;1Habc", Source::Design);
  writer.take_frame();
  // Draws the same cells in the same colour and ends at column 4, where the first "abc" had left
  // the cursor, so nothing differs between the frames.
  writer.queue("\x1b[1;37;40m\x1b[1;1Habc\x1b[1;4H", Source::Design);
  writer.bell();
  writer.bell();
  EXPECT_EQ(writer.take_frame(), "\x07");
  EXPECT_EQ(writer.take_frame(), "") << "rung already";
  // The notice replaces the screen but must still carry a bell rung before it.
  writer.bell();
  writer.fit_window(79, 24, false);
  std::string notice = writer.take_frame();
  EXPECT_EQ(std::count(notice.begin(), notice.end(), '\x07'), 1)
      << "a refused key rings whatever is shown";
}

// Someone left O_NONBLOCK on the terminal: a full buffer means waiting, not losing bytes.
TEST(Writer, WaitsForANonBlockingTerminalInsteadOfDroppingBytes) {
  int ends[2];
  ASSERT_EQ(pipe(ends), 0);
  fcntl(ends[1], F_SETFL, fcntl(ends[1], F_GETFL) | O_NONBLOCK);
  const std::string text(200000, 'x');  // more than the pipe holds
  std::string read_back;
  std::thread reader([&] {
    // Gives the writer time to fill the pipe, so that a write is refused before anything is read.
    std::this_thread::sleep_for(std::chrono::milliseconds(100));
    char buffer[65536];
    ssize_t n = 0;
    while ((n = read(ends[0], buffer, sizeof buffer)) > 0) {
      read_back.append(buffer, static_cast<std::size_t>(n));
    }
  });
  {
    Writer writer(ends[1], "UTF-8");
    writer.pass_through();
    writer.queue(text, Source::Text);
    writer.flush();
    // Closing the writing end makes read return 0 once the pipe is empty; without it the reader
    // would wait forever and join would not return.
    close(ends[1]);
  }
  reader.join();
  close(ends[0]);
  // Read only after the join, since until then the reader thread is appending to it.
  EXPECT_EQ(read_back.size(), text.size());
}

TEST(Writer, PutDrawsOneCellAsGivenAndMarksComeBack) {
  ScriptedConsole script;
  Console& c = script.console;
  c.gotoxy(7, 9);
  c.setcolor(Colour::Yellow, Colour::Red);
  // The mark holds colour and cursor, and restore sends them in that order. Both put_cell and
  // restore start the colour with 0, so the result does not depend on what was in force, while
  // setcolor sends no reset.
  Mark mark = c.mark();
  c.put_cell(75, 5, Cell{U'║', Pen{Colour::Cyan, Colour::Black, true}});
  EXPECT_EQ(c.cell(75, 5), (Cell{U'║', Pen{Colour::Cyan, Colour::Black, true}}));
  c.restore(mark);
  EXPECT_EQ(script.bytes(),
            "\x1b[9;7H\x1b[1;33;41;93m\x1b[0;1;36;40;96m\x1b[5;75H\xBA\x1b[0;1;33;41;93m\x1b[9;7H");
}

TEST(Writer, RepaintStaysTheSameSizeHoweverLongTheSession) {
  Writer fresh(-1, "IBM850");
  fresh.queue("\x1b[1;37;40m\x1b[2J", Source::Design);
  fresh.repaint();
  Writer used(-1, "IBM850");
  used.queue("\x1b[1;37;40m\x1b[2J", Source::Design);
  for (int i = 0; i < 20000; ++i) {
    // Rows 6 to 16 are overwritten again and again, 67 cells from column 7. Over a million
    // characters are drawn, but only 11 * 67 = 737 cells differ from the fresh screen, which the
    // allowance of 2000 bytes covers together with the moves. A repaint that replayed the session
    // would far exceed it.
    used.queue("\x1b[" + std::to_string(6 + i % 11) + ";7H" + std::string(67, 'x'), Source::Design);
  }
  used.repaint();
  EXPECT_LT(used.take_frame().size(), fresh.take_frame().size() + 2000);
}

}  // namespace
