// The window korvent draws in: too small, resized, stopped, and how korvent leaves it (the
// exit banner's colours, output through a pipe that closes).
#include <gtest/gtest.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <cstdlib>
#include <fstream>
#include <string>
#include <thread>
#include <tuple>

#include "harness.h"

namespace {

using e2e::Korvent;
using e2e::MailDir;
using OneNode = e2e::OneNodeTest;

const std::string kTooSmall = "Fenster zu klein: mindestens 80x25 nötig";

bool shows_main_screen(const Korvent& k) {
  return k.text_at(3, 4, 11) == "KORVENT 1.0" && k.text_at(2, 2, 1) == "╔";
}

TEST(Window, TooSmallAtStartShowsANoticeAndEscStillEnds) {
  MailDir mail({"2:24/1.0 Meier"});
  for (auto [rows, cols] : {std::pair{20, 79}, std::pair{24, 100}, std::pair{10, 40}}) {
    Korvent k(Korvent::Options{.davro = mail.path(), .rows = rows, .cols = cols});
    ASSERT_TRUE(k.wait_text(1, 1, kTooSmall.substr(0, 20))) << rows << "x" << cols;
    std::string named =
        kTooSmall + " (jetzt " + std::to_string(cols) + "x" + std::to_string(rows) + ")";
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

TEST(Window, EveryChangeRepaintsOrHidesTheScreenAndKeysGoOn) {
  MailDir mail({"2:24/1.0 Meier", "2:240/1.0 Meyer"});
  Korvent k(mail.path());
  ASSERT_TRUE(k.wait_main_screen());
  k.send("mei");
  ASSERT_TRUE(k.wait_text(5, 39, "Meier"));
  k.settle();

  k.resize(30, 100);  // larger: the same screen, top-left, drawn from the model
  k.clear_emulator();
  ASSERT_TRUE(k.wait_for([&] { return shows_main_screen(k); }));
  k.settle();
  EXPECT_TRUE(k.wait_text(5, 39, "Meier"));
  EXPECT_EQ(k.cell(39, 5).fg, e2e::kYellow) << "the typed part still highlighted";
  EXPECT_EQ(k.cell(42, 5).fg, e2e::kWhite);
  EXPECT_EQ(k.cursor_row(), 5);
  EXPECT_EQ(k.cursor_col(), 42);

  k.resize(20, 70);  // too small: the notice, and keys still count
  ASSERT_TRUE(k.wait_text(1, 1, kTooSmall));
  k.send(std::string(e2e::kBackspace) + e2e::kBackspace + e2e::kBackspace + "mey");
  k.settle();
  EXPECT_TRUE(k.wait_text(1, 1, kTooSmall)) << "nothing drawn over the notice";

  k.resize(25, 80);  // large enough again: the screen as the keys left it
  ASSERT_TRUE(k.wait_for([&] { return shows_main_screen(k); }));
  EXPECT_TRUE(k.wait_text(5, 39, "Meyer"));
  k.settle();
  EXPECT_EQ(k.cursor_col(), 42);
  k.esc();
  EXPECT_EQ(WEXITSTATUS(k.wait_exit()), 0);
}

TEST(Window, TheSizeIsAskedAgainAfterAStop) {
  MailDir mail({"2:24/1.0 Meier"});
  Korvent k(mail.path());
  ASSERT_TRUE(k.wait_main_screen());
  k.send("m");
  ASSERT_TRUE(k.wait_text(5, 39, "Meier"));
  for (auto [rows, cols, notice] : {std::tuple{24, 80, true}, std::tuple{25, 80, false}}) {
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
  Korvent k(Korvent::Options{.davro = mail.path(), .rows = 24});
  ASSERT_TRUE(k.wait_text(1, 1, kTooSmall));
  k.send("x");  // no node begins with X
  EXPECT_TRUE(k.wait_for([&] { return k.bells() == 1; })) << "while the window is too small";
  k.send("y");
  EXPECT_TRUE(k.wait_for([&] { return k.bells() == 2; }));
  EXPECT_TRUE(k.wait_text(1, 1, kTooSmall));
  k.esc();
  EXPECT_EQ(WEXITSTATUS(k.wait_exit()), 0);
}

TEST(Window, UnknownSizeCountsAsLargeEnough) {
  MailDir mail({"2:24/1.0 Meier"});
  Korvent k(Korvent::Options{.davro = mail.path(), .rows = 0, .cols = 0});
  ASSERT_TRUE(k.wait_for([&] { return k.output().find("KORVENT 1.0") != std::string::npos; }));
  k.settle();
  EXPECT_EQ(k.output().find("Fenster zu klein"), std::string::npos);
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
    std::this_thread::sleep_for(std::chrono::milliseconds(300));
    k.send("m");  // the next write finds the pipe closed
    std::this_thread::sleep_for(std::chrono::milliseconds(300));
    k.wait_exit();
    EXPECT_TRUE(e2e::same_attributes(k.attributes_now(), k.attributes_at_start()))
        << "echo and line mode back after SIGPIPE";
  }
}

}  // namespace
