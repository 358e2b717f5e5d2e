#include "console/internal/writer.h"

#include <fcntl.h>
#include <gtest/gtest.h>
#include <unistd.h>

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
    writer.queue(picture, Source::Design);
    EXPECT_EQ(writer.pending(), c.bytes) << c.codeset;
  }
}

TEST(Writer, TextOfAnyLengthIsWrittenWholeWithItsSetSwitchesInPlace) {
  std::string text;
  std::string sent = "\x1b[0m\x1b[2J\x1b[1;1H";
  for (int i = 0; i < 100; ++i) {
    text +=
        "\xCD"
        "ab";
    sent += "\x1b(0q\x1b(Bab";
  }
  Writer writer(-1, "ANSI_X3.4-1968");
  writer.overlay(text);
  EXPECT_EQ(writer.pending(), sent);
}

// Bold on one of the eight colours also names that colour's bright form, for terminals whose
// bold no longer brightens; everything else passes as it came.
TEST(Writer, ABoldColourGetsItsBrightFormAdded) {
  struct Case {
    std::string design;
    std::string sent;
  };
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
    writer.queue(c.design, Source::Design);
    EXPECT_EQ(writer.pending(), c.sent) << testing::PrintToString(c.design);
  }
}

// In a larger window every position moves to where the screen sits; what the terminal would do
// by itself at the screen's edge (a wrap, a line feed) is written as a position too.
TEST(Writer, MarginsMoveEveryPositionAndNothingElse) {
  struct Case {
    std::string design;
    std::string sent;
  };
  const Case cases[] = {
      {"\x1b[2;2Hab", "\x1b[9;22Hab"},
      {"\x1b[0;0Hx", "\x1b[8;21Hx"},     // 0 counts as 1, as the terminal takes it
      {"\x1b[99;200H", "\x1b[32;100H"},  // the screen's last cell
      {"\x1b[3;5Ha\rb\nc\bd", "\x1b[10;25Ha\x1b[10;21Hb\x1b[11;21Hc\x1b[11;21Hd"},
      {"\x1b[1;79Habcd", "\x1b[8;99Hab\x1b[9;21Hcd"},  // the wrap at the screen's last column
      {"\x1b[1;33;44m\x1b[2J\x07", "\x1b[1;33;44;93m\x1b[2J\x07"},
  };
  for (const Case& c : cases) {
    Writer writer(-1, "IBM850");
    writer.set_margins({20, 7});
    writer.queue(c.design, Source::Design);
    EXPECT_EQ(writer.pending(), c.sent) << testing::PrintToString(c.design);
  }
  Writer writer(-1, "IBM850");
  writer.set_margins({20, 7});
  writer.queue("\x1b[1;37;40m\x1b[2J\x1b[25;80Hz", Source::Design);
  writer.drop();
  writer.repaint();
  const std::string& repaint = writer.pending();
  EXPECT_EQ(repaint.rfind("\x1b[0;1;37;40;97m\x1b[2J\x1b[8;21H ", 0), 0U)
      << "the whole window cleared in the clear colour, then the screen's first row";
  EXPECT_NE(repaint.find("\x1b[32;21H"), std::string::npos) << "its last row";
  const std::string end = "z\x1b[0;1;37;40;97m\x1b[32;100H";
  EXPECT_EQ(repaint.substr(repaint.size() - end.size()), end)
      << "the cursor back where it was, moved";
}

TEST(Writer, NoC1ByteReachesATerminalThatIsNotCodePage850) {
  std::string every_byte;
  for (int byte = 0x20; byte <= 0xFF; ++byte) {
    every_byte.push_back(static_cast<char>(byte));
  }
  for (const char* codeset : {"ANSI_X3.4-1968", "ISO-8859-1", "ISO-8859-15", "KOI8-R", "CP1252"}) {
    Writer writer(-1, codeset);
    writer.queue(every_byte, Source::Design);
    writer.queue(std::string("\x01\x1b\x7f", 3), Source::Text);
    int cells = 0;
    const std::string& sent = writer.pending();
    for (std::size_t i = 0; i < sent.size(); ++i) {
      auto byte = static_cast<unsigned char>(sent[i]);
      EXPECT_FALSE(byte >= 0x80 && byte <= 0x9F) << codeset << " byte " << int{byte};
      if (byte == 0x1B) {
        i += 2;  // ESC ( 0 or ESC ( B: a set switch, no cell
        continue;
      }
      ++cells;
    }
    EXPECT_EQ(cells, 0xFF - 0x20 + 1 + 3) << codeset << ": one cell per character";
  }
}

TEST(Writer, NodeTextNeverCarriesControlBytes) {
  Writer cp850(-1, "IBM850");
  cp850.queue("a\x1b[2Jb\x07%s", Source::Text);
  EXPECT_EQ(cp850.pending(), "a?[2Jb?%s");
  Writer utf8(-1, "UTF-8");
  utf8.queue("a\x1b[2J\x81", Source::Text);
  EXPECT_EQ(utf8.pending(), "a←[2Jü");
}

TEST(Writer, ModelKeepsEveryCellAndTheBellIsNoPartOfIt) {
  Writer writer(-1, "IBM850");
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

  writer.flush();  // the bell has rung
  writer.repaint();
  const std::string& repaint = writer.pending();
  EXPECT_EQ(repaint.find('\x07'), std::string::npos);
  EXPECT_EQ(repaint.rfind("\x1b[0;1;37;40;97m\x1b[2J\x1b[1;1H", 0), 0U) << repaint.substr(0, 40);
  // Code page 850 has no byte for the picture of 0x01: a stand-in.
  EXPECT_NE(repaint.find("\x1b[3;1H \x1b[0;1;33;44;93mn?w\x1b[0;1;37;40;97m "), std::string::npos);
  const std::string back = "\x1b[0;1;33;44;93m\x1b[3;5H";
  EXPECT_EQ(repaint.substr(repaint.size() - back.size()), back) << "colour and cursor as they were";
}

TEST(Writer, ABellOutlivesTheFrameThatADropForgets) {
  // A stop or a window change right after a refused key drops the frame for a repaint; the
  // bell still rings, once.
  Writer writer(-1, "UTF-8");
  writer.queue("abc", Source::Design);
  writer.bell();
  writer.drop();
  EXPECT_EQ(writer.pending(), "\x07");
  writer.repaint();
  EXPECT_EQ(writer.pending().find('\x07'), 0U);
  EXPECT_EQ(writer.pending().find('\x07', 1), std::string::npos);
  writer.flush();
  writer.drop();
  EXPECT_EQ(writer.pending(), "") << "rung already";
}

// Someone left O_NONBLOCK on the terminal: a full buffer means waiting, not losing bytes.
TEST(Writer, WaitsForANonBlockingTerminalInsteadOfDroppingBytes) {
  int ends[2];
  ASSERT_EQ(pipe(ends), 0);
  fcntl(ends[1], F_SETFL, fcntl(ends[1], F_GETFL) | O_NONBLOCK);
  const std::string text(200000, 'x');  // more than the pipe holds
  std::string read_back;
  std::thread reader([&] {
    std::this_thread::sleep_for(std::chrono::milliseconds(100));
    char buffer[65536];
    ssize_t n = 0;
    while ((n = read(ends[0], buffer, sizeof buffer)) > 0) {
      read_back.append(buffer, static_cast<std::size_t>(n));
    }
  });
  {
    Writer writer(ends[1], "UTF-8");
    writer.queue(text, Source::Text);
    writer.flush();
    close(ends[1]);
  }
  reader.join();
  close(ends[0]);
  EXPECT_EQ(read_back.size(), text.size());
}

TEST(Writer, PutDrawsOneCellAsGivenAndMarksComeBack) {
  ScriptedConsole script;
  Console& c = script.console;
  c.gotoxy(7, 9);
  c.setcolor(Colour::Yellow, Colour::Red);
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
    used.queue("\x1b[" + std::to_string(6 + i % 11) + ";7H" + std::string(67, 'x'), Source::Design);
  }
  used.drop();
  used.repaint();
  EXPECT_LT(used.pending().size(), fresh.pending().size() + 200);
}

}  // namespace
