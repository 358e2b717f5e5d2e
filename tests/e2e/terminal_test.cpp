// The terminal: start, the way out by Esc, signals, hang-up, Ctrl-Z, the code page and an 8-bit
// locale, and keys that arrive by accident.
#include <gtest/gtest.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <cstdlib>
#include <string>
#include <string_view>
#include <vector>

#include "harness.h"

namespace {

using e2e::Korvent;
using e2e::MailDir;
using OneNode = e2e::OneNodeTest;

const char* const kBanner[] = {
    "KORVENT 1.0 - Bereichsbefehle an verbundene Systeme senden",
    "Wählt einen Knoten aus der Knotenliste des Mailprozessors DAVRO,",
    "kreuzt AreaManager-Befehle an und startet damit das Link-Programm.",
    "Auf Wiedersehen!",
};

// The row on which the banner's first line stands, or 0.
int banner_row(const Korvent& k) {
  for (int row = 1; row <= 25; ++row) {
    if (k.row_text(row).rfind(kBanner[0], 0) == 0) {
      return row;
    }
  }
  return 0;
}

TEST_F(OneNode, StartsOnTheMainScreenWithTheNameFieldEmpty) {
  EXPECT_EQ(k.cursor_row(), 5);
  EXPECT_EQ(k.cursor_col(), 39);
  e2e::Cell name = k.cell(39, 5);
  EXPECT_EQ(name.bg, e2e::kBlue);
  EXPECT_EQ(k.text_at(5, 39, 36), std::string(36, ' '));
  EXPECT_EQ(k.text_at(7, 39, 23), std::string(23, ' '));
  e2e::expect_top_left_blank(k);
}

TEST_F(OneNode, EscAsFirstKeyClearsPrintsTheBannerAndRestoresTheTerminal) {
  k.send("\x1b");
  int status = k.wait_exit();
  ASSERT_TRUE(WIFEXITED(status));
  EXPECT_EQ(WEXITSTATUS(status), 0);
  // Clear, then the banner with no cursor placement in between.
  std::string out = k.output();
  const std::string clear_bytes = "\x1b[1;37;40;97m\x1b[2J";
  std::size_t clear = out.rfind(clear_bytes);
  ASSERT_NE(clear, std::string::npos);
  std::size_t after_clear = clear + clear_bytes.size();
  std::size_t banner = out.find("KORVENT 1.0 - ", clear);
  ASSERT_NE(banner, std::string::npos);
  EXPECT_EQ(out.substr(after_clear, banner - after_clear).find('\x1b'), std::string::npos)
      << "no cursor placement between the clear and the banner";
  int row = banner_row(k);
  ASSERT_GT(row, 0) << "banner on screen";
  for (int i = 0; i < 4; ++i) {
    EXPECT_EQ(k.row_text(row + i).rfind(kBanner[i], 0), 0U) << i;
    e2e::Cell first = k.cell(1, row + i);
    EXPECT_EQ(first.fg, e2e::kWhite);
    EXPECT_EQ(first.bg, e2e::kBlack);
    EXPECT_TRUE(first.bold);
    EXPECT_TRUE(first.bright);
  }
  for (int r = 1; r <= 25; ++r) {
    if (r < row || r >= row + 4) {
      EXPECT_EQ(k.row_text(r), std::string(80, ' ')) << "row " << r << " cleared";
    }
  }
  EXPECT_EQ(k.cell(40, 12).bg, e2e::kBlack);
  EXPECT_TRUE(e2e::same_attributes(k.attributes_now(), k.attributes_at_start()));
}

TEST(Terminal, FatalSignalsRestoreTheTerminalAndEndByThatSignal) {
  // Every signal whose default ends the program (signal(7)), the crash signals, abort() (which is
  // where std::terminate goes), a hang-up with the terminal still there and the real-time ones
  // among them.
  for (int sig : {SIGTERM, SIGINT,  SIGQUIT,   SIGHUP,  SIGPIPE, SIGALRM, SIGUSR1,  SIGUSR2,
                  SIGXCPU, SIGXFSZ, SIGVTALRM, SIGPROF, SIGABRT, SIGSEGV, SIGBUS,   SIGFPE,
                  SIGILL,  SIGTRAP, SIGSTKFLT, SIGIO,   SIGPWR,  SIGSYS,  SIGRTMIN, SIGRTMAX}) {
    MailDir mail({"2:24/1.0 Meier"});
    Korvent k(mail.path());
    ASSERT_TRUE(k.wait_main_screen());
    k.settle();
    EXPECT_FALSE(e2e::same_attributes(k.attributes_now(), k.attributes_at_start()))
        << "key mode while running";
    std::size_t before = k.output().size();
    kill(k.korvent_pid(), sig);
    int status = k.wait_exit();
    ASSERT_TRUE(WIFSIGNALED(status)) << sig;
    EXPECT_EQ(WTERMSIG(status), sig);
    EXPECT_TRUE(e2e::same_attributes(k.attributes_now(), k.attributes_at_start())) << sig;
    k.settle();
    EXPECT_NE(k.output().find("\x1b[?2004l", before), std::string::npos) << sig << ": paste off";
    EXPECT_NE(k.output().find("\x1b[0m\r\n", before), std::string::npos) << sig;
  }
}

TEST_F(OneNode, CtrlCEndsTheProgramWithTheTerminalRestored) {
  k.send("\x03");
  int status = k.wait_exit();
  ASSERT_TRUE(WIFSIGNALED(status));
  EXPECT_EQ(WTERMSIG(status), SIGINT);
  EXPECT_TRUE(e2e::same_attributes(k.attributes_now(), k.attributes_at_start()));
}

TEST_F(OneNode, HangUpEndsTheProgram) {
  k.hang_up();
  EXPECT_NE(k.wait_exit(10000), -1) << "still running after the hang-up";
}

// Stopping and continuing: one node chosen by typing, its first `typed` letters highlighted.
class Suspend : public e2e::KorventTest {
 protected:
  Suspend() : KorventTest({"2:24/1.0 Meier"}) {}
  void choose(const std::string& typed) {
    type(typed);
    ASSERT_TRUE(k.wait_text(5, 39, "Meier"));
  }
};

TEST_F(Suspend, CtrlZStopsWithTheTerminalRestoredAndFgShowsTheScreenAgain) {
  choose("m");
  k.send("\x1a");
  ASSERT_TRUE(k.wait_for([&] { return k.stopped(); }));
  EXPECT_TRUE(e2e::same_attributes(k.attributes_now(), k.attributes_at_start()));
  k.clear_emulator();
  EXPECT_EQ(k.text_at(5, 39, 5), "     ");
  k.resume();
  ASSERT_TRUE(k.wait_text(5, 39, "Meier")) << "the screen comes back";
  EXPECT_TRUE(k.wait_main_screen());
  EXPECT_FALSE(e2e::same_attributes(k.attributes_now(), k.attributes_at_start())) << "key mode";
  k.send("e");
  EXPECT_TRUE(k.wait_for([&] { return k.cursor_col() == 41 && k.cursor_row() == 5; }))
      << "keys arrive again";
  k.esc();
  EXPECT_EQ(WEXITSTATUS(k.wait_exit()), 0);
}

// Started where no shell controls jobs (here a session of its own, whose process group the
// kernel counts as orphaned), Ctrl-Z cannot stop korvent: the notice row says so until the next
// key, and nothing is repainted.
TEST(Terminal, WhereNoShellControlsTheJobCtrlZSaysSoAndRepaintsNothing) {
  MailDir mail({"2:24/1.0 Meier"});
  Korvent k(Korvent::Options{.davro = mail.path(), .wrapper = {"/usr/bin/setsid", "-w"}});
  ASSERT_TRUE(k.wait_main_screen());
  k.send("m");
  ASSERT_TRUE(k.wait_text(5, 39, "Meier"));
  k.settle();
  std::size_t before = k.output().size();
  k.send("\x1a");
  ASSERT_TRUE(k.wait_text(22, 3, "Anhalten (Strg-Z) ist hier nicht möglich"));
  k.settle();
  EXPECT_EQ(k.output().find("\x1b[2J", before), std::string::npos) << "nothing repainted";
  EXPECT_LT(k.output().size() - before, 400U) << "the notice, not the screen";
  EXPECT_TRUE(k.running());
  k.send("e");
  EXPECT_TRUE(k.wait_text(22, 3, std::string(40, ' '))) << "gone with the next key";
  EXPECT_TRUE(k.wait_text(5, 39, "Meier"));
  EXPECT_EQ(k.cursor_row(), 5) << "the cursor back in the field";
  k.esc();
  EXPECT_EQ(WEXITSTATUS(k.wait_exit()), 0);
}

// Sent from outside, the stops of a background job's terminal access stop korvent as Ctrl-Z does.
TEST_F(Suspend, TtinAndTtouStopAsCtrlZDoes) {
  choose("m");
  for (int sig : {SIGTTIN, SIGTTOU}) {
    kill(k.korvent_pid(), sig);
    ASSERT_TRUE(k.wait_for([&] { return k.stopped(); })) << sig;
    EXPECT_TRUE(e2e::same_attributes(k.attributes_now(), k.attributes_at_start())) << sig;
    EXPECT_FALSE(k.bracketed_paste()) << sig;
    k.clear_emulator();
    k.resume();
    ASSERT_TRUE(k.wait_text(5, 39, "Meier")) << sig << ": the screen comes back";
    EXPECT_TRUE(k.bracketed_paste()) << sig;
  }
  k.esc();
  EXPECT_EQ(WEXITSTATUS(k.wait_exit()), 0);
}

// `kill %1` in bash, korvent stopped: SIGTERM and SIGCONT to its job, the terminal the shell's.
TEST_F(Suspend, EndedWhileStoppedItEndsWithoutTouchingTheTerminal) {
  choose("m");
  k.send("\x1a");
  ASSERT_TRUE(k.wait_for([&] { return k.stopped(); }));
  std::size_t before = k.output().size();
  pid_t job = getpgid(k.korvent_pid());
  kill(-job, SIGTERM);
  kill(-job, SIGCONT);
  int status = k.wait_exit();
  ASSERT_TRUE(WIFSIGNALED(status)) << "ended, not stopped again for touching the terminal";
  EXPECT_EQ(WTERMSIG(status), SIGTERM);
  k.settle();
  EXPECT_EQ(k.output().size(), before) << "nothing written to the shell's terminal";
  EXPECT_TRUE(e2e::same_attributes(k.attributes_now(), k.attributes_at_start()));
}

TEST_F(Suspend, ContinueAfterKillStopShowsTheScreenAgain) {
  choose("me");
  kill(k.korvent_pid(), SIGSTOP);
  ASSERT_TRUE(k.wait_for([&] { return k.stopped(); }));
  k.clear_emulator();
  k.resume();
  ASSERT_TRUE(k.wait_text(5, 39, "Meier")) << "the screen comes back";
  EXPECT_EQ(k.cell(40, 5).fg, e2e::kYellow) << "with the highlight as it was";
  k.send("i");
  EXPECT_TRUE(k.wait_for([&] { return k.cursor_col() == 42; })) << "keys arrive again";
}

TEST_F(OneNode, UnknownSequencesLeaveNoTrace) {
  std::string before = k.row_text(5);
  k.send("\x1b[23~\x1b[1;2Q\x1b[?1;2c\x1b[I");  // F11, Shift-F2, answers
  k.settle();
  EXPECT_EQ(k.row_text(5), before);
  EXPECT_EQ(k.bells(), 0);
  k.send("m");
  EXPECT_TRUE(k.wait_text(5, 39, "Meier"));
}

TEST_F(OneNode, RepliesAndStringsOfAHostileTerminalTickNothing) {
  type(e2e::kEnter);  // the menu, where every letter would tick
  const std::string replies[] = {
      "\x1b]11;rgb:ffff/ffff/ffff\x1b\\",  // a colour report: G and R would tick
      "\x1bP1$r0;1m\x1b\\",                // DCS
      "\x1b_Gi=1;OK\x1b\\",                // APC, with a K that would leave for the address field
      std::string("\xc2\x9b") + "A",       // 8-bit CSI as U+009B: Up, not A
      "\x1b[M !!",                         // an old mouse report
      "\x1b[?1;2$y",                       // a mode report
      "\x1b\x1b[A",                        // Alt+Up in rxvt: not Esc
  };
  for (const std::string& reply : replies) {
    k.send(reply);
  }
  k.settle();
  EXPECT_TRUE(k.running());
  for (int row = 10; row <= 16; ++row) {
    EXPECT_EQ(k.text_at(row, 36, 1), " ") << "row " << row;
    EXPECT_EQ(k.text_at(row, 65, 1), " ") << "row " << row;
  }
  EXPECT_EQ(k.cursor_row(), 16) << "Up from %INFO went round to %UNPAUSE";
  EXPECT_EQ(k.cursor_col(), 65);
  EXPECT_EQ(k.bells(), 0);
}

TEST(Terminal, StartedInTheBackgroundItWaitsForTheForegroundBeforeSavingTheModes) {
  MailDir mail({"2:24/1.0 Meier"});
  Korvent k(Korvent::Options{.davro = mail.path(), .background = true});
  ASSERT_TRUE(k.wait_for([&] { return k.stopped(); })) << "stopped by SIGTTIN, as shells do";
  k.resume();  // fg
  ASSERT_TRUE(k.wait_main_screen());
  k.send("m");
  ASSERT_TRUE(k.wait_text(5, 39, "Meier"));
  std::size_t before_link = k.output().size();
  k.send(e2e::kF10);
  ASSERT_TRUE(k.wait_for([&] { return !mail.modes().empty(); }));
  EXPECT_EQ(mail.modes(), std::vector<std::string>{"line"})
      << "the link program runs in the shell's line mode, not its editor's";
  ASSERT_TRUE(k.wait_terminal_back(before_link));  // keys typed before that are dropped
  k.esc();
  EXPECT_EQ(WEXITSTATUS(k.wait_exit()), 0);
  EXPECT_TRUE(e2e::same_attributes(k.attributes_now(), k.attributes_at_start()));
}

TEST(Terminal, CodePageFollowsTheLocale) {
  MailDir mail({"2:249/1.0 Müller", "2:249/2.0 Øresund"});
  {
    Korvent k(mail.path());
    ASSERT_TRUE(k.wait_text(5, 5, "Knoten wählen:"));
    k.send("m");
    EXPECT_TRUE(k.wait_text(5, 39, "Müller"));
    EXPECT_NE(k.output().find("\xC3\xBCller"), std::string::npos);
  }
  {
    // The C locale of a login without LANG: ASCII only, lines from the DEC set.
    Korvent k(Korvent::Options{.davro = mail.path(), .utf8 = false});
    ASSERT_TRUE(k.wait_text(5, 5, "Knoten wahlen:")) << k.row_text(5);
    EXPECT_EQ(k.cell(2, 2).text, "┌");
    EXPECT_EQ(k.cell(3, 2).text, "─");
    k.send("m");
    ASSERT_TRUE(k.wait_text(5, 39, "Muller"));
    k.send(e2e::kRight);
    EXPECT_TRUE(k.wait_text(5, 39, "Oresund")) << "no C1 control from the ø";
    EXPECT_TRUE(k.wait_main_screen()) << "the screen is whole";
    for (char c : k.output()) {
      ASSERT_LT(static_cast<unsigned char>(c), 0x80) << "only ASCII reaches the terminal";
    }
    k.send("mü");  // UTF-8 means nothing in an ASCII locale: the ü is no key at all
    k.settle();
    EXPECT_EQ(k.bells(), 0);
    EXPECT_EQ(k.cursor_col(), 40);
  }
  {
    // TERM=linux through a pseudo terminal (ssh from the Linux console) without a locale: the
    // console may be in its UTF-8 mode, which shows the DEC set's letters, so ASCII stand-ins.
    Korvent k(Korvent::Options{.davro = mail.path(), .utf8 = false, .extra_env = {"TERM=linux"}});
    ASSERT_TRUE(k.wait_text(5, 5, "Knoten wahlen:")) << k.row_text(5);
    EXPECT_EQ(k.cell(2, 2).text, "+");
    EXPECT_EQ(k.cell(3, 2).text, "=");
    EXPECT_EQ(k.cell(2, 3).text, "|");
    EXPECT_EQ(k.output().find("\x1b(0"), std::string::npos) << "never the DEC line set";
    k.esc();
    EXPECT_EQ(WEXITSTATUS(k.wait_exit()), 0);
  }
}

// A locale of a single-byte character set, made for the test as an operator's system has it.
class Latin1 : public ::testing::Test {
 protected:
  void SetUp() override {
    std::string make = "mkdir -p " + dir + " && localedef -i de_DE -f ISO-8859-1 " + dir +
                       "/de_DE.ISO-8859-1 2>/dev/null";
    if (std::system(make.c_str()) != 0) {
      GTEST_SKIP() << "localedef cannot make de_DE.ISO-8859-1";
    }
  }
  void TearDown() override { std::system(("rm -rf " + dir).c_str()); }
  std::string dir = "/tmp/korvent-locale-" + std::to_string(getpid());
};

// korvent's own words before its screen: umlauts in the locale's set, spelt out where it has none;
// a path passes as its bytes are.
TEST_F(Latin1, OwnWordsBeforeTheScreenAreInTheLocalesSet) {
  struct Case {
    std::vector<std::string> env;
    std::string help;
    std::string why;
  };
  const Case cases[] = {
      {{"LC_ALL=C.UTF-8"}, "W\u00e4hlt einen Knoten", "keine gew\u00f6hnliche Datei"},
      {{"LC_ALL=C"}, "Waehlt einen Knoten", "keine gewoehnliche Datei"},
      {{"LC_ALL=de_DE.ISO-8859-1", "LOCPATH=" + dir},
       "W\xE4hlt einen Knoten",
       "keine gew\xF6hnliche Datei"},
  };
  MailDir mail({"2:24/1.0 Meier"}, "-m\u00fcll");
  ASSERT_EQ(unlink(mail.file("KORVENT.ANS").c_str()), 0);
  ASSERT_EQ(mkdir(mail.file("KORVENT.ANS").c_str(), 0700), 0);
  for (const Case& c : cases) {
    e2e::Outcome help = e2e::run_without_terminal(c.env, 0, {"-h"});
    EXPECT_NE(help.out.find(c.help), std::string::npos) << c.env[0] << ": " << help.out;
    std::vector<std::string> env = c.env;
    env.push_back("DAVRO=" + mail.path());
    e2e::Outcome refused = e2e::run_without_terminal(env, 0, {});
    EXPECT_EQ(refused.out,
              "File nicht gefunden!\nkorvent: " + mail.file("KORVENT.ANS") + ": " + c.why + "\n")
        << c.env[0];
  }
}

TEST_F(Latin1, ScreenInTheLocalesSetAndTypedBytesFromIt) {
  MailDir mail({"2:249/1.0 Müller", "2:249/2.0 Øresund"});
  Korvent k(Korvent::Options{
      .davro = mail.path(), .utf8 = false, .locale = "de_DE.ISO-8859-1", .locale_path = dir});
  // The emulator shows only ASCII here, so the bytes of the set are read from the output.
  auto sent = [&](const std::string& bytes) {
    return k.wait_for([&] { return k.output().find(bytes) != std::string::npos; });
  };
  ASSERT_TRUE(sent("Knoten w\xE4hlen:"));
  EXPECT_TRUE(k.wait_text(2, 2, "┌")) << "lines from the DEC set";
  k.send("m\xFC");  // m ü, as a Latin-1 keyboard sends them
  ASSERT_TRUE(sent("\xFC")) << "found";
  ASSERT_TRUE(k.wait_for([&] {
    return k.cell(39, 5).fg == e2e::kYellow && k.cell(40, 5).fg == e2e::kYellow &&
           k.cell(41, 5).fg == e2e::kWhite;
  })) << "with M and ü highlighted";
  k.settle();
  EXPECT_EQ(k.cursor_col(), 41);
  k.send(e2e::kRight);
  EXPECT_TRUE(sent("\xD8resund"));
  for (char c : k.output()) {
    auto byte = static_cast<unsigned char>(c);
    ASSERT_FALSE(byte >= 0x80 && byte <= 0x9F) << "no C1 control";
  }
}

TEST_F(OneNode, AltAndAKeyInTheMenuDoesNothing) {
  k.send(e2e::kEnter);
  k.send("\x1bn");  // Alt-N
  k.send("\x1bk");  // Alt-K
  k.settle();
  EXPECT_TRUE(k.running());
  k.send("l");
  EXPECT_TRUE(k.wait_text(11, 36, "X")) << "still in the menu";
}

TEST(Keys, CtrlSpaceThenShiftDIsNoF10) {
  MailDir mail({"2:24/1.0 Meier", "2:24/2.0 Mdr"});
  Korvent k(mail.path());
  ASSERT_TRUE(k.wait_main_screen());
  k.send("m");
  ASSERT_TRUE(k.wait_text(5, 39, "Mdr"));
  k.send(std::string(1, '\0'));
  // Once korvent waits again without a time limit, the zero byte has been dropped alone.
  ASSERT_TRUE(k.wait_for([&] { return k.at_rest(); }));
  k.send("D");
  k.settle();
  EXPECT_TRUE(mail.calls().empty()) << "the link program did not run";
  EXPECT_EQ(k.cursor_col(), 41) << "D was typed";
}

// The parameters of every SGR sequence in bytes.
std::vector<std::vector<int>> sgr_parameters(std::string_view bytes) {
  std::vector<std::vector<int>> found;
  for (std::size_t at = bytes.find("\x1b["); at != std::string_view::npos;
       at = bytes.find("\x1b[", at + 1)) {
    std::size_t end = bytes.find_first_not_of("0123456789;", at + 2);
    if (end == std::string_view::npos || bytes[end] != 'm') {
      continue;
    }
    std::vector<int> parameters;
    std::string_view list = bytes.substr(at + 2, end - at - 2);
    for (std::size_t from = 0; from <= list.size();) {
      std::size_t semicolon = std::min(list.find(';', from), list.size());
      parameters.push_back(std::atoi(std::string(list.substr(from, semicolon - from)).c_str()));
      from = semicolon + 1;
    }
    found.push_back(parameters);
  }
  return found;
}

// NO_COLOR: not one colour parameter; what the colours mark stays visible, a coloured background
// as reverse video, yellow as bold, and the typed part of a field underlined. Never bold with
// reverse video, which many terminals show paler than the plain text.
TEST(Colours, NoColorSendsNoColourAndKeepsWhatTheColoursMark) {
  MailDir mail({"2:24/1.0 Meier"});
  Korvent k(Korvent::Options{.davro = mail.path(), .extra_env = {"NO_COLOR=1"}});
  ASSERT_TRUE(k.wait_main_screen());
  auto never_bold_and_reverse = [&](const char* where) {
    for (int row = 1; row <= 24; ++row) {
      for (int col = 1; col <= 80; ++col) {
        e2e::Cell cell = k.cell(col, row);
        ASSERT_FALSE(cell.bold && cell.reverse)
            << where << ": bold reverse at " << col << "," << row;
      }
    }
  };
  k.send("me");
  ASSERT_TRUE(k.wait_text(5, 39, "Meier"));
  k.settle();
  for (int col : {39, 40}) {
    e2e::Cell typed = k.cell(col, 5);
    EXPECT_TRUE(typed.reverse && typed.underline) << "typed, column " << col;
  }
  e2e::Cell rest = k.cell(41, 5);
  EXPECT_TRUE(rest.reverse && !rest.underline) << "the rest of the name";
  never_bold_and_reverse("fields");
  k.send(e2e::kEnter);
  k.send("l");
  ASSERT_TRUE(k.wait_text(11, 36, "X"));
  k.settle();
  EXPECT_TRUE(k.cell(36, 11).bold && !k.cell(36, 11).reverse) << "ticked in this stay";
  k.send("N");  // back to the name field, whose F1 opens the general help
  ASSERT_TRUE(k.wait_for([&] { return k.cursor_row() == 5; }));
  k.send(e2e::kF1);
  ASSERT_TRUE(k.wait_text(6, 7, "- Hilfe"));
  k.settle();
  e2e::Cell help = k.cell(7, 6);
  EXPECT_TRUE(help.reverse && !help.underline) << "the help window stands out from the screen";
  EXPECT_FALSE(k.cell(3, 3).reverse) << "the screen behind it";
  never_bold_and_reverse("help");
  for (const std::vector<int>& parameters : sgr_parameters(k.output())) {
    for (int p : parameters) {
      ASSERT_FALSE((p >= 30 && p <= 49) || (p >= 90 && p <= 107))
          << "colour parameter " << p << " sent";
    }
  }
  k.esc();
  k.esc();
  EXPECT_EQ(WEXITSTATUS(k.wait_exit()), 0);
}

// Where the terminal says it takes direct colour, the design's VGA colours follow the
// parameters, so that bright yellow on red reads as designed in any palette; --terminal-palette
// keeps the terminal's, and an empty NO_COLOR counts as unset.
TEST(Colours, DirectColourCarriesTheDesignsOwnPalette) {
  struct Case {
    std::string env;
    std::vector<std::string> args;
    bool direct;
  };
  const Case cases[] = {
      {"COLORTERM=truecolor", {}, true},
      {"COLORTERM=24bit", {}, true},
      {"COLORTERM=truecolor", {"--terminal-palette"}, false},
      {"NO_COLOR=", {}, false},
  };
  for (const Case& c : cases) {
    MailDir mail({"2:24/1.0 Meier"});
    Korvent k(Korvent::Options{.davro = mail.path(), .extra_env = {c.env}, .args = c.args});
    ASSERT_TRUE(k.wait_main_screen()) << c.env;
    std::size_t before_help = k.output().size();
    k.send(e2e::kF1);
    ASSERT_TRUE(k.wait_text(6, 7, "- Hilfe")) << c.env;
    k.settle();
    std::string label = c.env + (c.args.empty() ? "" : " " + c.args[0]);
    // The help window's bright yellow on red, as the VGA showed them.
    std::string help = k.output().substr(before_help);
    EXPECT_EQ(help.find(";48;2;170;0;0") != std::string::npos, c.direct) << label;
    EXPECT_EQ(k.output().find(";38;2;255;255;85") != std::string::npos, c.direct) << label;
    EXPECT_EQ(k.output().find("38;2;") == std::string::npos, !c.direct)
        << label << ": direct colour for every pen or for none";
    e2e::Cell corner = k.cell(6, 5);
    EXPECT_EQ(corner.fg, c.direct ? -1 : e2e::kYellow) << label;
    if (!c.direct) {
      EXPECT_EQ(corner.bg, e2e::kRed) << label;
      EXPECT_TRUE(corner.bright) << label;
    }
    k.esc();
    k.esc();
    EXPECT_EQ(WEXITSTATUS(k.wait_exit()), 0);
  }
}

}  // namespace
