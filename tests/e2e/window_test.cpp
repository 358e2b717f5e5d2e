// The window korvent draws in: too small, resized, stopped, and how korvent leaves it (the
// exit banner's colours, output through a pipe that closes).
#include <gtest/gtest.h>
#include <signal.h>
#include <sys/wait.h>
#include <termios.h>
#include <unistd.h>
#include <vterm.h>

#include <algorithm>
#include <cstdlib>
#include <fstream>
#include <string>
#include <string_view>
#include <tuple>
#include <vector>

#include "encoding/cp850.h"
#include "encoding/utf8.h"
#include "harness.h"

namespace {

using e2e::Korvent;
using e2e::MailDir;
using OneNode = e2e::OneNodeTest;

const std::string kTooSmall = "Fenster zu klein: mindestens 80x24 nötig";

// The main screen with left columns and top rows of the window before it.
bool shows_main_screen(const Korvent& k, int left = 0, int top = 0) {
  return k.text_at(3 + top, 4 + left, 11) == "KORVENT 1.0" &&
         k.text_at(2 + top, 2 + left, 1) == "╔";
}

// Nothing but blanks on black outside the screen that stands left columns and top rows in.
void expect_only_the_screen(const Korvent& k, int rows, int cols, int left, int top) {
  for (int row = 1; row <= rows; ++row) {
    for (int col = 1; col <= cols; ++col) {
      if (row > top && row <= top + 25 && col > left && col <= left + 80) {
        continue;
      }
      e2e::Cell c = k.cell(col, row);
      ASSERT_EQ(c.text, " ") << "row " << row << ", column " << col;
      ASSERT_EQ(c.bg, e2e::kBlack) << "row " << row << ", column " << col;
    }
  }
}

TEST(Window, TooSmallAtStartShowsANoticeAndEscStillEnds) {
  MailDir mail({"2:24/1.0 Meier"});
  for (auto [rows, cols] : {std::pair{24, 79}, std::pair{23, 100}, std::pair{10, 40}}) {
    Korvent k(Korvent::Options{.davro = mail.path(), .rows = rows, .cols = cols});
    ASSERT_TRUE(k.wait_text(1, 1, kTooSmall.substr(0, 20))) << rows << "x" << cols;
    std::string named = kTooSmall + " (jetzt " + std::to_string(cols) + "x" + std::to_string(rows) +
                        "), Esc beendet";
    if (static_cast<int>(named.size()) - 1 <= cols) {  // one character, two bytes: the ö
      EXPECT_TRUE(k.wait_text(1, 1, named)) << "the notice names the size the window has";
    }
    k.settle();
    EXPECT_EQ(k.output().find("KORVENT 1.0  Befehle"), std::string::npos) << "no screen at all";
    k.esc();
    int status = k.wait_exit();
    ASSERT_TRUE(WIFEXITED(status));
    EXPECT_EQ(WEXITSTATUS(status), 0);
  }
}

// ^C leaves the shell's prompt below the screen, not inside its picture: the cursor goes to the
// window's row below the screen (its last row where none is below), then the line feed.
TEST(Window, AFatalSignalLeavesThePromptBelowTheScreen) {
  for (auto [rows, prompt_row] : {std::pair{30, 29}, std::pair{25, 25}}) {
    MailDir mail({"2:24/1.0 Meier"});
    Korvent k(Korvent::Options{.davro = mail.path(), .rows = rows});
    int top = (rows - 25) / 2;
    ASSERT_TRUE(k.wait_text(3 + top, 4, "KORVENT 1.0")) << rows;
    k.send("m");
    ASSERT_TRUE(k.wait_text(5 + top, 39, "Meier")) << rows;
    k.send("\x03");
    int status = k.wait_exit();
    ASSERT_TRUE(WIFSIGNALED(status)) << rows;
    EXPECT_EQ(WTERMSIG(status), SIGINT);
    k.settle();
    EXPECT_EQ(k.cursor_row(), prompt_row) << rows;
    EXPECT_EQ(k.cursor_col(), 1) << rows;
    if (rows > 26) {
      EXPECT_TRUE(k.wait_text(5 + top, 39, "Meier")) << "the screen stays where it was";
    }
  }
}

// Nothing the design draws lies in row 25, so the default window of xterm, the VTE terminals,
// PuTTY and a serial console, 80x24, shows every screen whole: row for row, colour for colour as
// 80x25 shows it, and nothing scrolls it.
TEST(Window, An80x24WindowShowsEveryScreenWhole) {
  MailDir mail({"2:24/1.0 Meier", "2:24/2.0 Müller"});
  Korvent full(Korvent::Options{.davro = mail.path(), .rows = 25});
  Korvent short_one(Korvent::Options{.davro = mail.path(), .rows = 24});
  const std::pair<std::string, std::string> steps[] = {
      {"", "the main screen"},       {"m", "a node typed"},
      {e2e::kEnter, "the menu"},     {"lq", "commands ticked"},
      {e2e::kF1, "the help window"}, {std::string(12, 'x') + "\x1b[6~", "the help paged"},
  };
  for (const auto& [keys, what] : steps) {
    for (Korvent* k : {&full, &short_one}) {
      if (keys.empty()) {
        ASSERT_TRUE(k->wait_main_screen()) << what;
      }
      k->send(keys);
      k->settle();
    }
    for (int row = 1; row <= 24; ++row) {
      ASSERT_EQ(short_one.row_text(row), full.row_text(row)) << what << ", row " << row;
      for (int col = 1; col <= 80; ++col) {
        e2e::Cell a = short_one.cell(col, row);
        e2e::Cell b = full.cell(col, row);
        ASSERT_TRUE(a.fg == b.fg && a.bg == b.bg && a.bright == b.bright)
            << what << ", row " << row << ", column " << col;
      }
    }
    EXPECT_EQ(short_one.cursor_row(), full.cursor_row()) << what;
    EXPECT_EQ(short_one.cursor_col(), full.cursor_col()) << what;
  }
  for (Korvent* k : {&full, &short_one}) {
    k->esc();
    k->esc();
    EXPECT_EQ(WEXITSTATUS(k->wait_exit()), 0);
  }
}

TEST(Window, EveryChangeRepaintsOrHidesTheScreen) {
  MailDir mail({"2:24/1.0 Meier", "2:240/1.0 Meyer"});
  Korvent k(mail.path());
  ASSERT_TRUE(k.wait_main_screen());
  k.send("mei");
  ASSERT_TRUE(k.wait_text(5, 39, "Meier"));
  k.settle();

  k.resize(30, 100);  // larger: the same screen from the model, 10 columns and 2 rows in
  k.clear_emulator();
  ASSERT_TRUE(k.wait_for([&] { return shows_main_screen(k, 10, 2); }));
  k.settle();
  EXPECT_TRUE(k.wait_text(7, 49, "Meier"));
  EXPECT_EQ(k.cell(49, 7).fg, e2e::kYellow) << "the typed part still highlighted";
  EXPECT_EQ(k.cell(52, 7).fg, e2e::kWhite);
  EXPECT_EQ(k.cursor_row(), 7);
  EXPECT_EQ(k.cursor_col(), 52);

  k.resize(20, 70);  // too small: the notice, and no key but Esc acts on what nobody sees
  ASSERT_TRUE(k.wait_text(1, 1, kTooSmall));
  int bells = k.bells();
  for (std::string_view key : {e2e::kBackspace, "y", e2e::kEnter, "l", e2e::kF10}) {
    k.send(key);
    EXPECT_TRUE(k.wait_for([&] { return k.bells() == bells + 1; })) << "refused: " << key;
    bells = k.bells();
  }
  k.settle();
  EXPECT_TRUE(k.wait_text(1, 1, kTooSmall)) << "nothing drawn over the notice";
  EXPECT_TRUE(mail.calls().empty()) << "F10 ran nothing for a node nobody sees";

  k.resize(25, 80);  // large enough again: the screen as it was
  ASSERT_TRUE(k.wait_for([&] { return shows_main_screen(k); }));
  EXPECT_TRUE(k.wait_text(5, 39, "Meier"));
  k.settle();
  EXPECT_EQ(k.cursor_col(), 42);
  EXPECT_EQ(k.cursor_row(), 5) << "still in the name field";
  k.esc();
  EXPECT_EQ(WEXITSTATUS(k.wait_exit()), 0);
}

// Code page 850 bytes as UTF-8, control bytes as they are.
std::string utf8_from_cp850(std::string_view bytes) {
  std::string text;
  for (char byte : bytes) {
    auto b = static_cast<unsigned char>(byte);
    utf8::append(text, b < 0x80 ? char32_t{b} : cp850::to_unicode(b));
  }
  return text;
}

// What korvent sends is its own to choose; what the terminal then shows is the design's: every
// cell as the design's own bytes (the clear, the picture) show it on a terminal of their own.
TEST(Window, InAWindowOfExactly80x25EveryCellIsTheDesigns) {
  MailDir mail({"2:24/1.0 Meier"});
  Korvent k(mail.path());
  ASSERT_TRUE(k.wait_main_screen());
  k.settle();
  VTerm* vt = vterm_new(25, 80);
  vterm_set_utf8(vt, 1);
  VTermScreen* screen = vterm_obtain_screen(vt);
  vterm_screen_reset(screen, 1);
  std::string design =
      "\x1b[1;37;40m\x1b[2J\x1b[0;0H" +
      utf8_from_cp850(e2e::read_file(std::string(KORVENT_DATA_DIR) + "/KORVENT.ANS")) +
      // the two node fields, blank
      "\x1b[1;33;44m\x1b[5;39H" + std::string(36, ' ') + "\x1b[7;39H" + std::string(23, ' ');
  vterm_input_write(vt, design.data(), design.size());
  int differing = 0;
  for (int row = 1; row <= 24; ++row) {
    for (int col = 1; col <= 80; ++col) {
      VTermScreenCell want{};
      vterm_screen_get_cell(screen, VTermPos{row - 1, col - 1}, &want);
      e2e::Cell got = k.cell(col, row);
      bool blank = want.chars[0] == 0 || want.chars[0] == ' ';
      std::string want_text;
      utf8::append(want_text, blank ? U' ' : static_cast<char32_t>(want.chars[0]));
      bool same_char = got.text == want_text;
      int want_bg = VTERM_COLOR_IS_DEFAULT_BG(&want.bg) ? -1 : want.bg.indexed.idx;
      int want_fg = want.fg.indexed.idx % 8;
      // A blank shows its background only.
      bool same_colour = got.bg == want_bg && (blank || (got.fg == want_fg && got.bright));
      if (!same_char || !same_colour) {
        ++differing;
        ADD_FAILURE() << "row " << row << " column " << col << ": " << got.text;
      }
    }
  }
  EXPECT_EQ(differing, 0);
  vterm_free(vt);
}

TEST(Window, ALargerWindowShowsTheScreenInItsMiddleWithClicksWhereTheyLand) {
  MailDir mail({"2:24/1.0 Meier"});
  Korvent k(Korvent::Options{.davro = mail.path(), .rows = 40, .cols = 120});
  // The designed row 2, column 2 moved by half the spare rows and columns: 7 and 20.
  ASSERT_TRUE(k.wait_for([&] { return shows_main_screen(k, 20, 7); }));
  EXPECT_EQ(k.text_at(9, 22, 1), "╔");
  ASSERT_TRUE(k.wait_for([&] { return k.mouse_reports(); }));
  k.send("m");
  ASSERT_TRUE(k.wait_text(12, 59, "Meier"));
  k.settle();
  EXPECT_EQ(k.cursor_row(), 12);
  EXPECT_EQ(k.cursor_col(), 60);
  expect_only_the_screen(k, 40, 120, 20, 7);
  k.send(e2e::kEnter);
  k.send(e2e::click(20, 11));  // where %LIST stands on the designed screen: beside this one
  k.settle();
  EXPECT_EQ(k.text_at(18, 56, 1), " ") << "a click beside the screen ticks nothing";
  k.send(e2e::click(40, 18));  // on %LIST here
  EXPECT_TRUE(k.wait_text(18, 56, "X")) << "the click ticks the line it lands on";

  k.resize(25, 80);  // exactly the screen: in the corner, as designed
  k.clear_emulator();
  ASSERT_TRUE(k.wait_for([&] { return shows_main_screen(k) && k.text_at(11, 36, 1) == "X"; }));
  k.resize(40, 120);  // and back: the whole window drawn again
  k.clear_emulator();
  ASSERT_TRUE(k.wait_for([&] { return shows_main_screen(k, 20, 7); }));
  k.settle();
  EXPECT_EQ(k.text_at(18, 56, 1), "X");
  expect_only_the_screen(k, 40, 120, 20, 7);
  k.send(e2e::kF1);
  ASSERT_TRUE(k.wait_text(12, 26, "╔")) << "the help's frame, moved as the screen is";
  EXPECT_TRUE(k.wait_text(24, 94, "╝"));
  k.send(e2e::click(30, 15));  // inside the frame: the help stays
  k.settle();
  EXPECT_EQ(k.text_at(12, 26, 1), "╔");
  k.send(e2e::click(10, 15));  // beside the screen, so outside the frame: closed as by Esc
  EXPECT_TRUE(k.wait_for([&] { return k.text_at(12, 26, 1) != "╔"; }));
  EXPECT_TRUE(k.wait_for([&] { return shows_main_screen(k, 20, 7); }));
  k.send(e2e::kF10);
  ASSERT_TRUE(k.wait_for([&] { return mail.calls().size() == 1; }));
  EXPECT_EQ(mail.calls()[0],
            (std::vector<std::string>{mail.file("davlnk.exe"), "/n2:24/1.0", "/l"}));
}

TEST(Window, TopLeftKeepsTheScreenInTheCorner) {
  MailDir mail({"2:24/1.0 Meier"});
  Korvent k(
      Korvent::Options{.davro = mail.path(), .rows = 40, .cols = 120, .args = {"--top-left"}});
  ASSERT_TRUE(k.wait_for([&] { return shows_main_screen(k); }));
  k.settle();
  EXPECT_EQ(k.text_at(9, 22, 1), " ");
  ASSERT_TRUE(k.wait_for([&] { return k.mouse_reports(); }));
  k.send("m");
  k.send(e2e::kEnter);
  k.send(e2e::click(20, 11));
  EXPECT_TRUE(k.wait_text(11, 36, "X")) << "clicks as designed";
  k.esc();
  EXPECT_EQ(WEXITSTATUS(k.wait_exit()), 0);
}

TEST(Window, TheSizeIsAskedAgainAfterAStop) {
  MailDir mail({"2:24/1.0 Meier"});
  Korvent k(mail.path());
  ASSERT_TRUE(k.wait_main_screen());
  k.send("m");
  ASSERT_TRUE(k.wait_text(5, 39, "Meier"));
  for (auto [rows, cols, notice] : {std::tuple{23, 80, true}, std::tuple{24, 80, false}}) {
    k.send("\x1a");
    ASSERT_TRUE(k.wait_for([&] { return k.stopped(); }));
    k.resize(rows, cols);  // while stopped: the shell gets the window change
    k.clear_emulator();
    k.resume();
    if (notice) {
      EXPECT_TRUE(k.wait_text(1, 1, kTooSmall)) << "shrunk while stopped";
    } else {
      EXPECT_TRUE(k.wait_for([&] { return shows_main_screen(k); })) << "enlarged while stopped";
      EXPECT_TRUE(k.wait_text(5, 39, "Meier"));
    }
  }
  k.esc();
  EXPECT_EQ(WEXITSTATUS(k.wait_exit()), 0);
}

TEST(Window, ARefusedKeyRingsWhateverTheScreenShows) {
  MailDir mail({"2:24/1.0 Meier"});
  Korvent k(Korvent::Options{.davro = mail.path(), .rows = 23});
  ASSERT_TRUE(k.wait_text(1, 1, kTooSmall));
  k.send("x");  // no node begins with X
  EXPECT_TRUE(k.wait_for([&] { return k.bells() == 1; })) << "while the window is too small";
  k.send("y");
  EXPECT_TRUE(k.wait_for([&] { return k.bells() == 2; }));
  EXPECT_TRUE(k.wait_text(1, 1, kTooSmall));
  k.esc();
  EXPECT_EQ(WEXITSTATUS(k.wait_exit()), 0);
}

// A serial line says 0x0: korvent asks the terminal behind it, draws once for the size it
// answers, and asks again after a stop; a terminal that does not answer gets 80x24.
TEST(Window, ALineThatSaysNoSizeAsksTheTerminal) {
  MailDir mail({"2:24/1.0 Meier"});
  const std::string asked = "\x1b[999;999H\x1b[6n";
  for (auto window : {std::tuple{24, 80, 0, 0}, std::tuple{30, 100, 10, 2}}) {
    int rows = std::get<0>(window);
    int cols = std::get<1>(window);
    int left = std::get<2>(window);
    int top = std::get<3>(window);
    SCOPED_TRACE(std::to_string(cols) + "x" + std::to_string(rows));
    Korvent k(Korvent::Options{
        .davro = mail.path(), .rows = rows, .cols = cols, .line_says_size = false});
    ASSERT_TRUE(k.wait_for([&] { return shows_main_screen(k, left, top); }));
    k.settle();
    EXPECT_LT(k.output().find(asked), k.output().find("KORVENT 1.0"));
    EXPECT_EQ(k.output().find("KORVENT 1.0"), k.output().rfind("KORVENT 1.0")) << "drawn once";
    expect_only_the_screen(k, rows, cols, left, top);
    k.send("m");
    ASSERT_TRUE(k.wait_text(5 + top, 39 + left, "Meier"));
    std::size_t before_stop = k.output().size();
    k.send("\x1a");
    ASSERT_TRUE(k.wait_for([&] { return k.stopped(); }));
    k.clear_emulator();
    k.resume();
    ASSERT_TRUE(k.wait_for([&] { return shows_main_screen(k, left, top); }));
    EXPECT_NE(k.output().find(asked, before_stop), std::string::npos) << "asked again";
    EXPECT_TRUE(k.wait_text(5 + top, 39 + left, "Meier"));
    k.esc();
    EXPECT_EQ(WEXITSTATUS(k.wait_exit()), 0);
  }
  Korvent silent(Korvent::Options{.davro = mail.path(),
                                  .rows = 30,
                                  .cols = 100,
                                  .answers = Korvent::Options::Answers::None,
                                  .line_says_size = false});
  ASSERT_TRUE(silent.wait_for([&] { return shows_main_screen(silent); })) << "80x24, in the corner";
  silent.settle();
  EXPECT_EQ(silent.output().find(kTooSmall), std::string::npos);
}

// Whether bytes hold an erase of characters, CSI n X.
bool holds_erase_characters(const std::string& bytes) {
  for (std::size_t at = bytes.find("\x1b["); at != std::string::npos;
       at = bytes.find("\x1b[", at + 1)) {
    std::size_t end = bytes.find_first_not_of("0123456789", at + 2);
    if (end != std::string::npos && bytes[end] == 'X') {
      return true;
    }
  }
  return false;
}

// GNU screen's default erases in the terminal's own background: blanks are written, never
// erased, once its answer says it is there, and from the start where it says so itself (STY).
TEST(Window, InGnuScreenBlanksAreWrittenNotErased) {
  MailDir mail({"2:24/1.0 Meier", "2:24/2.0 Mdr"});
  for (bool sty : {false, true}) {
    SCOPED_TRACE(sty ? "STY set" : "screen's answer");
    std::vector<std::string> env;
    if (sty) {
      env.emplace_back("STY=4242.pts-0.host");
    }
    Korvent k(Korvent::Options{
        .davro = mail.path(), .extra_env = env, .answers = Korvent::Options::Answers::Screen});
    ASSERT_TRUE(k.wait_main_screen());
    k.settle();
    std::size_t from = sty ? 0 : k.output().size();
    k.send("mdr");
    ASSERT_TRUE(k.wait_text(5, 39, "Mdr"));
    k.send(e2e::kF1);
    ASSERT_TRUE(k.wait_text(5, 6, "╔"));
    k.esc();
    ASSERT_TRUE(k.wait_for([&] { return k.text_at(5, 6, 1) != "╔"; }));
    k.settle();
    EXPECT_FALSE(holds_erase_characters(k.output().substr(from)));
    EXPECT_EQ(k.cell(60, 5).bg, e2e::kBlue) << "the name field's blanks in its colour";
  }
}

TEST_F(OneNode, CtrlZLeavesPlainColoursAndTheCursorOnTheLastLine) {
  k.send("m");
  ASSERT_TRUE(k.wait_text(5, 39, "Meier"));
  k.settle();
  std::size_t before = k.output().size();
  k.send("\x1a");
  ASSERT_TRUE(k.wait_for([&] { return k.stopped(); }));
  k.settle();
  EXPECT_EQ(k.cursor_row(), 25) << "not inside the blue name field";
  EXPECT_EQ(k.cursor_col(), 1);
  EXPECT_NE(k.output().find("\x1b[0m", before), std::string::npos);
  k.resume();
  EXPECT_TRUE(k.wait_text(5, 39, "Meier"));
}

TEST_F(OneNode, ExitBannerLeavesTheTerminalsOwnColours) {
  k.esc();
  ASSERT_EQ(WEXITSTATUS(k.wait_exit()), 0);
  const std::string& out = k.output();
  std::size_t last_words = out.rfind("Auf Wiedersehen!");
  ASSERT_NE(last_words, std::string::npos);
  EXPECT_NE(out.find("\n\x1b[0m", last_words), std::string::npos);
}

TEST(Window, UTF8ThroughAPipeAndAClosedPipeRestoresTheTerminal) {
  MailDir mail({"2:249/1.0 Müller"});
  {
    // korvent | tee, say
    Korvent k(Korvent::Options{.davro = mail.path(), .wrapper = {"/bin/sh", "-c", "\"$0\" | cat"}});
    ASSERT_TRUE(k.wait_text(5, 5, "Knoten wählen:"));
    k.send("m");
    EXPECT_TRUE(k.wait_text(5, 39, "Müller"));
  }
  {
    // korvent | head
    Korvent k(
        Korvent::Options{.davro = mail.path(),
                         .wrapper = {"/bin/sh", "-c", "\"$0\" | head -c 10 >/dev/null; sleep 1"}});
    // Once korvent has the terminal, each key makes it write, until a write finds the pipe
    // closed (head may take a moment to read its ten bytes and leave).
    ASSERT_TRUE(k.wait_for([&] { return (k.attributes_now().c_lflag & ICANON) == 0; }));
    int status = -1;
    for (int tries = 0; status == -1 && tries < 40; ++tries) {
      k.send("m");
      status = k.wait_exit(250);
    }
    ASSERT_NE(status, -1);
    EXPECT_TRUE(e2e::same_attributes(k.attributes_now(), k.attributes_at_start()))
        << "echo and line mode back after SIGPIPE";
  }
}

}  // namespace
