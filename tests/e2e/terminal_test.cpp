// The terminal: start, the way out by Esc, signals, hang-up, Ctrl-Z, the code page.
#include <gtest/gtest.h>
#include <signal.h>
#include <sys/wait.h>

#include <chrono>
#include <string>

#include "harness.h"

namespace {

using e2e::Korvent;
using e2e::MailDir;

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

TEST(Terminal, StartsOnTheMainScreenWithTheNameFieldEmpty) {
  MailDir mail({"2:24/1.0 Meier"});
  Korvent k(mail.path());
  ASSERT_TRUE(k.wait_text(3, 4, "KORVENT 1.0"));
  k.settle();
  EXPECT_EQ(k.cursor_row(), 5);
  EXPECT_EQ(k.cursor_col(), 39);
  e2e::Cell name = k.cell(39, 5);
  EXPECT_EQ(name.bg, e2e::kBlue);
  EXPECT_EQ(k.text_at(5, 39, 36), std::string(36, ' '));
  EXPECT_EQ(k.text_at(7, 39, 23), std::string(23, ' '));
  e2e::expect_top_left_blank(k);
}

TEST(Terminal, EscAsFirstKeyClearsPrintsTheBannerAndRestoresTheTerminal) {
  MailDir mail({"2:24/1.0 Meier"});
  Korvent k(mail.path());
  ASSERT_TRUE(k.wait_text(3, 4, "KORVENT 1.0"));
  k.settle();
  auto pressed = std::chrono::steady_clock::now();
  k.send("\x1b");
  int status = k.wait_exit();
  auto gone = std::chrono::steady_clock::now();
  ASSERT_TRUE(WIFEXITED(status));
  EXPECT_EQ(WEXITSTATUS(status), 0);
  EXPECT_LT(gone - pressed, std::chrono::seconds(1));
  // Clear, then the banner with no cursor placement in between.
  std::string out = k.output();
  std::size_t clear = out.rfind("\x1b[1;37;40m\x1b[2J");
  ASSERT_NE(clear, std::string::npos);
  std::size_t banner = out.find("KORVENT 1.0 - ", clear);
  ASSERT_NE(banner, std::string::npos);
  EXPECT_EQ(out.substr(clear + 14, banner - clear - 14).find('\x1b'), std::string::npos)
      << "no cursor placement between the clear and the banner";
  int row = banner_row(k);
  ASSERT_GT(row, 0) << "banner on screen";
  for (int i = 0; i < 4; ++i) {
    EXPECT_EQ(k.row_text(row + i).rfind(kBanner[i], 0), 0U) << i;
    e2e::Cell first = k.cell(1, row + i);
    EXPECT_EQ(first.fg, e2e::kWhite);
    EXPECT_EQ(first.bg, e2e::kBlack);
    EXPECT_TRUE(first.bold);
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
  // Every signal whose default ends the program, the crash signals and abort() (which is where
  // std::terminate goes) among them. SIGHUP has a test of its own: its terminal is gone.
  for (int sig : {SIGTERM, SIGINT, SIGQUIT, SIGPIPE, SIGALRM, SIGUSR1, SIGUSR2, SIGXCPU, SIGXFSZ,
                  SIGVTALRM, SIGPROF, SIGABRT, SIGSEGV, SIGBUS, SIGFPE, SIGILL}) {
    MailDir mail({"2:24/1.0 Meier"});
    Korvent k(mail.path());
    ASSERT_TRUE(k.wait_text(3, 4, "KORVENT 1.0"));
    k.settle();
    EXPECT_FALSE(e2e::same_attributes(k.attributes_now(), k.attributes_at_start()))
        << "key mode while running";
    kill(k.korvent_pid(), sig);
    int status = k.wait_exit();
    ASSERT_TRUE(WIFSIGNALED(status)) << sig;
    EXPECT_EQ(WTERMSIG(status), sig);
    EXPECT_TRUE(e2e::same_attributes(k.attributes_now(), k.attributes_at_start())) << sig;
    EXPECT_NE(k.output().find("\x1b[0m\r\n"), std::string::npos) << sig;
  }
}

TEST(Terminal, CtrlCEndsTheProgramWithTheTerminalRestored) {
  MailDir mail({"2:24/1.0 Meier"});
  Korvent k(mail.path());
  ASSERT_TRUE(k.wait_text(3, 4, "KORVENT 1.0"));
  k.settle();
  k.send("\x03");
  int status = k.wait_exit();
  ASSERT_TRUE(WIFSIGNALED(status));
  EXPECT_EQ(WTERMSIG(status), SIGINT);
  EXPECT_TRUE(e2e::same_attributes(k.attributes_now(), k.attributes_at_start()));
}

TEST(Terminal, HangUpEndsTheProgramWithinASecond) {
  MailDir mail({"2:24/1.0 Meier"});
  Korvent k(mail.path());
  ASSERT_TRUE(k.wait_text(3, 4, "KORVENT 1.0"));
  k.settle();
  auto start = std::chrono::steady_clock::now();
  k.hang_up();
  int status = k.wait_exit(2000);
  EXPECT_NE(status, -1) << "still running after the hang-up";
  EXPECT_LT(std::chrono::steady_clock::now() - start, std::chrono::seconds(1));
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
  EXPECT_TRUE(k.wait_text(3, 4, "KORVENT 1.0"));
  EXPECT_FALSE(e2e::same_attributes(k.attributes_now(), k.attributes_at_start())) << "key mode";
  k.send("e");
  EXPECT_TRUE(k.wait_for([&] { return k.cursor_col() == 41 && k.cursor_row() == 5; }))
      << "keys arrive again";
  k.esc();
  EXPECT_EQ(WEXITSTATUS(k.wait_exit()), 0);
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

TEST(Terminal, UnknownSequencesLeaveNoTrace) {
  MailDir mail({"2:24/1.0 Meier"});
  Korvent k(mail.path());
  ASSERT_TRUE(k.wait_text(3, 4, "KORVENT 1.0"));
  k.settle();
  std::string before = k.row_text(5);
  k.send("\x1b[23~\x1b[200~\x1b[1;2Q\x1b[?1;2c\x1b[I");  // F11, paste start, Shift-F2, answers
  k.settle();
  EXPECT_EQ(k.row_text(5), before);
  EXPECT_EQ(k.bells(), 0);
  k.send("m");
  EXPECT_TRUE(k.wait_text(5, 39, "Meier"));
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
    EXPECT_TRUE(k.wait_text(3, 4, "KORVENT 1.0")) << "the screen is whole";
    for (char c : k.output()) {
      ASSERT_LT(static_cast<unsigned char>(c), 0x80) << "only ASCII reaches the terminal";
    }
    k.send("mü");  // valid UTF-8 counts in any locale
    k.settle();
    EXPECT_EQ(k.bells(), 0);
    EXPECT_EQ(k.cursor_col(), 41);
  }
}

}  // namespace
