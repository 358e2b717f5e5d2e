// korvent in the field: window sizes, 8-bit locales, output through a pipe, keys that arrive by
// accident, long sessions, and names that fill their field.
#include <gtest/gtest.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <cstdlib>
#include <fstream>
#include <string>
#include <thread>

#include "harness.h"

namespace {

using e2e::Korvent;
using e2e::MailDir;

// Puts korvent through what happens on an operator's own system and compares the emulator's cells,
// the cursor and the raw output with what should be there. Cells tell what is on the screen now;
// the raw output, often searched from a size noted earlier, tells what was ever sent and in which
// order. Tests wait for a known text before sending keys, and settle before checking that
// something did not happen. In the name field typed letters start at column 39, so the cursor
// column tells how many were accepted.
const std::string kTooSmall = "Fenster zu klein: mindestens 80x25 nötig";

// The title and the frame's corner are both required, so a screen holding only the notice or part
// of the picture does not count.
bool shows_main_screen(const Korvent& k) {
  return k.text_at(3, 4, 11) == "KORVENT 1.0" && k.text_at(2, 2, 1) == "╔";
}

TEST(Window, TooSmallAtStartShowsANoticeAndEscStillEnds) {
  MailDir mail({"2:24/1.0 Meier"});
  // The sizes fail in different ways: 24x100 has columns to spare and is one row short, the other
  // two lack both.
  for (auto [rows, cols] : {std::pair{20, 79}, std::pair{24, 100}, std::pair{10, 40}}) {
    Korvent k(Korvent::Options{.davro = mail.path(), .rows = rows, .cols = cols});
    // The first 20 bytes are plain ASCII; a cut further on could split the two bytes of the ö.
    ASSERT_TRUE(k.wait_text(1, 1, kTooSmall.substr(0, 20))) << rows << "x" << cols;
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
  ASSERT_TRUE(k.wait_text(3, 4, "KORVENT 1.0"));
  k.send("mei");
  ASSERT_TRUE(k.wait_text(5, 39, "Meier"));
  k.settle();

  k.resize(30, 100);  // larger: the same screen, top-left, drawn from the model
  // With the emulator wiped, whatever appears next must come from korvent's repaint and not from
  // the old screen.
  k.clear_emulator();
  ASSERT_TRUE(k.wait_for([&] { return shows_main_screen(k); }));
  k.settle();
  EXPECT_TRUE(k.wait_text(5, 39, "Meier"));
  // The typed "mei" covers columns 39 to 41 in yellow; column 42 holds the first letter that was
  // only completed, and the cursor stands there.
  EXPECT_EQ(k.cell(39, 5).fg, e2e::kYellow) << "the typed part still highlighted";
  EXPECT_EQ(k.cell(42, 5).fg, e2e::kWhite);
  EXPECT_EQ(k.cursor_row(), 5);
  EXPECT_EQ(k.cursor_col(), 42);

  k.resize(20, 70);  // too small: the notice, and keys still count
  ASSERT_TRUE(k.wait_text(1, 1, kTooSmall));
  // Three backspaces take back "mei" before "mey" is typed, all while the notice hides the field.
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

TEST(Window, UnknownSizeCountsAsLargeEnough) {
  MailDir mail({"2:24/1.0 Meier"});
  Korvent k(Korvent::Options{.davro = mail.path(), .rows = 0, .cols = 0});
  // For a size of 0x0 the harness makes an emulator of a single cell, so the title is looked for
  // in the output.
  ASSERT_TRUE(k.wait_for([&] { return k.output().find("KORVENT 1.0") != std::string::npos; }));
  k.settle();
  EXPECT_EQ(k.output().find("Fenster zu klein"), std::string::npos);
}

TEST(Window, CtrlZLeavesPlainColoursAndTheCursorOnTheLastLine) {
  MailDir mail({"2:24/1.0 Meier"});
  Korvent k(mail.path());
  ASSERT_TRUE(k.wait_text(3, 4, "KORVENT 1.0"));
  k.send("m");
  ASSERT_TRUE(k.wait_text(5, 39, "Meier"));
  k.settle();
  std::size_t before = k.output().size();
  k.send("\x1a");
  ASSERT_TRUE(k.wait_for([&] { return k.stopped(); }));
  k.settle();
  EXPECT_EQ(k.cursor_row(), 25) << "not inside the blue name field";
  EXPECT_EQ(k.cursor_col(), 1);
  // The search starts where the output stood before Ctrl-Z, so an earlier colour reset cannot
  // satisfy it.
  EXPECT_NE(k.output().find("\x1b[0m", before), std::string::npos);
  k.resume();
  EXPECT_TRUE(k.wait_text(5, 39, "Meier"));
}

TEST(Window, ExitBannerLeavesTheTerminalsOwnColours) {
  MailDir mail({"2:24/1.0 Meier"});
  Korvent k(mail.path());
  ASSERT_TRUE(k.wait_text(3, 4, "KORVENT 1.0"));
  k.esc();
  ASSERT_EQ(WEXITSTATUS(k.wait_exit()), 0);
  const std::string& out = k.output();
  std::size_t last_words = out.rfind("Auf Wiedersehen!");
  ASSERT_NE(last_words, std::string::npos);
  // Looking from the last words onward makes sure the reset comes after the banner's final line.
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
    // The status is that of the shell script, not korvent's, so it is not checked.
    k.wait_exit();
    EXPECT_TRUE(e2e::same_attributes(k.attributes_now(), k.attributes_at_start()))
        << "echo and line mode back after SIGPIPE";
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
  // googletest calls this even after a skip in SetUp, so a half-made folder goes too.
  void TearDown() override { std::system(("rm -rf " + dir).c_str()); }
  // The process number keeps test runs at the same time out of each other's folder.
  std::string dir = "/tmp/korvent-locale-" + std::to_string(getpid());
};

TEST_F(Latin1, ScreenInTheLocalesSetAndTypedBytesFromIt) {
  MailDir mail({"2:249/1.0 Müller", "2:249/2.0 Øresund"});
  Korvent k(Korvent::Options{
      .davro = mail.path(), .utf8 = false, .locale = "de_DE.ISO-8859-1", .locale_path = dir});
  // The emulator shows only ASCII here, so the bytes of the set are read from the output.
  auto sent = [&](const std::string& bytes) {
    return k.wait_for([&] { return k.output().find(bytes) != std::string::npos; });
  };
  // A hex escape in C++ takes in every hex digit after it; the letters that follow here and below
  // are none, so each escape stays one byte.
  ASSERT_TRUE(sent("Knoten w\xE4hlen:"));
  EXPECT_TRUE(k.wait_text(2, 2, "┌")) << "lines from the DEC set";
  k.send("m\xFC");  // m ü, as a Latin-1 keyboard sends them
  // The switch to white on blue right after the ü shows that the highlight covers two characters,
  // so the byte FC was matched as one letter.
  ASSERT_TRUE(sent("M\xFC\x1b[1;37;44mller")) << "found, with M and ü highlighted";
  k.settle();
  EXPECT_EQ(k.cursor_col(), 41);
  k.send(e2e::kRight);
  EXPECT_TRUE(sent("\xD8resund"));
  for (char c : k.output()) {
    auto byte = static_cast<unsigned char>(c);
    // In code page 850 ü is 0x81, so a byte sent without conversion would be caught here.
    ASSERT_FALSE(byte >= 0x80 && byte <= 0x9F) << "no C1 control";
  }
}

TEST(Keys, AltAndAKeyInTheMenuDoesNothing) {
  MailDir mail({"2:24/1.0 Meier"});
  Korvent k(mail.path());
  ASSERT_TRUE(k.wait_text(3, 4, "KORVENT 1.0"));
  k.send(e2e::kEnter);
  // Alt sends ESC before the letter. Split in two, it would count as Esc and then as the menu's
  // own N; the tick set by "l" at the end shows that neither happened.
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
  ASSERT_TRUE(k.wait_text(3, 4, "KORVENT 1.0"));
  k.send("m");
  ASSERT_TRUE(k.wait_text(5, 39, "Mdr"));
  // Ctrl-Space sends a zero byte, and on DOS a zero followed by 68, the code of "D", means F10.
  // The pause lets the zero be read by itself first.
  k.send(std::string(1, '\0'));
  std::this_thread::sleep_for(std::chrono::milliseconds(200));
  k.send("D");
  k.settle();
  EXPECT_TRUE(mail.calls().empty()) << "the link program did not run";
  EXPECT_EQ(k.cursor_col(), 41) << "D was typed";
}

TEST(Names, AFullNameLeavesNothingBehindForAShorterOne) {
  MailDir mail({"2:24/1.0 " + std::string(37, 'L'), "2:24/2.0 Lu"});
  Korvent k(mail.path());
  ASSERT_TRUE(k.wait_text(3, 4, "KORVENT 1.0"));
  k.settle();
  // Taken before any name is drawn: 37 letters from column 39 end in column 75, so this is the
  // picture's cell that the long name will cover.
  e2e::Cell before = k.cell(75, 5);
  k.send("l");
  ASSERT_TRUE(k.wait_text(5, 75, "L")) << "37 characters reach one cell past the field";
  k.send(e2e::kRight);
  ASSERT_TRUE(k.wait_text(5, 39, "Lu "));
  k.settle();
  EXPECT_EQ(k.cell(75, 5).text, before.text) << "the picture's cell is back";
  EXPECT_EQ(k.cell(75, 5).bg, before.bg);
}

// Resident memory of a process, in KiB.
long resident_kib(pid_t pid) {
  std::ifstream status("/proc/" + std::to_string(pid) + "/status");
  for (std::string line; std::getline(status, line);) {
    // The number follows the six characters of the label, and strtol skips the blanks before it;
    // -1 means there was no such line.
    if (line.rfind("VmRSS:", 0) == 0) {
      return std::strtol(line.c_str() + 6, nullptr, 10);
    }
  }
  return -1;
}

TEST(LongSession, MemoryStaysFlatAndFgPaintsOnlyTheScreen) {
  MailDir mail({"2:24/1.0 Meier"});
  Korvent k(mail.path());
  ASSERT_TRUE(k.wait_text(3, 4, "KORVENT 1.0"));
  k.send(e2e::kF1);
  ASSERT_TRUE(k.wait_text(6, 7, "- Hilfe"));
  k.settle();
  long start = resident_kib(k.korvent_pid());
  for (int round = 0; round < 20; ++round) {
    std::string keys;
    for (int i = 0; i < 1000; ++i) {
      // Each round has 500 of either key and so ends on the page it began with, which is why the
      // help title can be expected again after the stop.
      keys += i % 2 == 0 ? e2e::kPgDn : e2e::kPgUp;
    }
    k.send(keys);
    k.settle(50, 10000);
  }
  k.settle(300, 20000);
  long after = resident_kib(k.korvent_pid());
  if (!e2e::kSanitized) {
    // 1024 KiB over 20,000 keys is about 52 bytes a key, so even a small amount kept for each key
    // would show.
    EXPECT_LT(after - start, 1024) << start << " KiB, then " << after << " KiB";
  }
  std::size_t before_stop = k.output().size();
  k.send("\x1a");
  ASSERT_TRUE(k.wait_for([&] { return k.stopped(); }));
  k.resume();
  ASSERT_TRUE(k.wait_text(6, 7, "- Hilfe"));
  k.settle();
  // A screen has 2,000 cells, so the limit leaves ten bytes for each, colours included.
  EXPECT_LT(k.output().size() - before_stop, 20000U) << "one screen, not the whole session";
}

}  // namespace
