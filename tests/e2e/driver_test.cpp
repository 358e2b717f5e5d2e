// Keys and signals as the terminal driver delivers them: keys that arrive while korvent is busy
// writing, the interrupt and suspend characters inside a script's job and under the user's own
// stty settings, and answers given up at a loan that never slow Esc again.
#include <gtest/gtest.h>
#include <signal.h>
#include <sys/wait.h>
#include <termios.h>

#include <functional>
#include <string>
#include <vector>

#include "harness.h"

namespace {

using e2e::Korvent;
using e2e::MailDir;

using e2e::kSevenNodes;

TEST(Driver, KeysThatArriveWhileKorventWaitsToWriteAreReadBeforeAnyWaitIsOver) {
  MailDir mail(kSevenNodes);
  // No Esc wait at all: an ESC is Esc the moment nothing follows it in the input, so a sequence
  // is only whole if what already waits in the input is looked at before settling. A terminal
  // without status reports, so that frames are not held until it has taken the last.
  Korvent k(Korvent::Options{.davro = mail.path(), .status_reports = false, .esc_wait_ms = 0});
  ASSERT_TRUE(k.wait_main_screen());
  k.settle();
  k.send(e2e::kRight);
  ASSERT_TRUE(k.wait_text(5, 39, "Anton")) << "the first Right shows the first node";
  k.settle();
  int presses = 0;
  // Whole keys, their screens left unread, until korvent sleeps in a write the terminal does
  // not take.
  while (!k.blocked_writing()) {
    ASSERT_LT(presses, 20000) << "korvent never waited to write";
    k.send_unread(e2e::kRight);
    ++presses;
  }
  // Then keys split at every byte, behind the output nobody reads: korvent reads them in
  // pieces of its own choosing once the terminal takes its output again.
  for (int i = 0; i < 300; ++i) {
    for (char byte : std::string(e2e::kRight)) {
      k.send_unread(std::string(1, byte));
    }
  }
  presses += 300;
  k.settle();
  ASSERT_TRUE(k.running()) << "an ESC cut from its sequence was taken for Esc";
  std::string expected = e2e::seven_nodes_name(static_cast<std::size_t>(presses));
  EXPECT_EQ(k.text_at(5, 39, static_cast<int>(expected.size())), expected)
      << "after " << presses << " presses of Right";
}

// korvent run by a script that goes on after it, as an operator's wrapper would.
class InAScript : public ::testing::Test {
 protected:
  void SetUp() override {
    ASSERT_TRUE(k.wait_main_screen());
    k.settle();
  }
  MailDir mail{{"2:24/1.0 Meier"}};
  Korvent k{
      Korvent::Options{.davro = mail.path(), .wrapper = {"/bin/sh", "-c", "\"$0\"; echo after"}}};
};

TEST_F(InAScript, CtrlZStopsTheWholeJobAndFgBringsItBack) {
  k.send("\x1a");
  ASSERT_TRUE(k.wait_for([&] { return k.stopped(); }))
      << "the script still runs: the shell never got the terminal back";
  k.clear_emulator();
  k.resume();
  ASSERT_TRUE(k.wait_main_screen()) << "the screen is back after fg";
  k.esc();
  int status = k.wait_exit();
  ASSERT_TRUE(WIFEXITED(status));
  EXPECT_EQ(WEXITSTATUS(status), 0);
  EXPECT_NE(k.output().find("after"), std::string::npos) << "the script goes on after korvent";
}

TEST_F(InAScript, CtrlCEndsTheWholeJob) {
  k.send("\x03");
  int status = k.wait_exit();
  ASSERT_TRUE(WIFSIGNALED(status)) << "the script went on, status " << status;
  EXPECT_EQ(WTERMSIG(status), SIGINT);
  EXPECT_EQ(k.output().find("after"), std::string::npos);
}

TEST(Driver, TheSignalCharactersAreTheUsersOwnComparedOnTheByteSent) {
  const struct {
    const char* stty;  // what the user set
    std::function<void(termios&)> set;
    const char* typed;
    bool interrupts;
  } cases[] = {
      {"-isig", [](termios& t) { t.c_lflag &= ~static_cast<tcflag_t>(ISIG); }, "\x03", false},
      {"intr ^?", [](termios& t) { t.c_cc[VINTR] = 0x7F; }, "\x7f", true},
      {"intr ^?, Ctrl-H", [](termios& t) { t.c_cc[VINTR] = 0x7F; }, "\x08", false},
      {"intr q", [](termios& t) { t.c_cc[VINTR] = 'q'; }, "q", true},
      {"intr q, Shift-Q", [](termios& t) { t.c_cc[VINTR] = 'q'; }, "Q", false},
      {"intr ^M", [](termios& t) { t.c_cc[VINTR] = '\r'; }, "\r", true},
      {"intr undef", [](termios& t) { t.c_cc[VINTR] = _POSIX_VDISABLE; }, "\x03", false},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.stty);
    MailDir mail({"2:24/1.0 Meier"});
    Korvent k(Korvent::Options{.davro = mail.path(), .line_mode = c.set});
    ASSERT_TRUE(k.wait_main_screen());
    k.settle();
    k.send(c.typed);
    if (c.interrupts) {
      int status = k.wait_exit();
      EXPECT_TRUE(WIFSIGNALED(status) && WTERMSIG(status) == SIGINT) << "status " << status;
    } else {
      k.settle();
      EXPECT_TRUE(k.running()) << "no interrupt the driver would not have sent";
    }
  }
}

TEST(Driver, AnswersGivenUpAtALoanAreNeverWaitedForAgain) {
  MailDir mail({"2:24/1.0 Anton", "2:24/2.0 Meier"});
  // A terminal that never answers: handing it to the link program in the first second drains
  // the answers and gives them up.
  Korvent k(Korvent::Options{.davro = mail.path(), .answers = Korvent::Options::Answers::None});
  ASSERT_TRUE(k.wait_main_screen());
  std::size_t before_run = k.output().size();
  k.send(std::string(e2e::kRight) + e2e::kF10);
  ASSERT_TRUE(k.wait_terminal_back(before_run));
  ASSERT_EQ(mail.calls().size(), 1U);
  // Alt+] and typing, in one read: while answers are awaited, ESC ] would start a string still
  // arriving that swallows what follows.
  k.send("\x1b]me");
  EXPECT_TRUE(k.wait_text(5, 39, "Meier")) << "the typed letters were taken for an answer";
}

// Two nodes, Anton and Meier, with Anton chosen.
class AntonChosen : public e2e::KorventTest {
 protected:
  AntonChosen() : KorventTest({"2:24/1.0 Anton", "2:24/2.0 Meier"}) {}
  void SetUp() override {
    KorventTest::SetUp();
    k.send(e2e::kRight);
    ASSERT_TRUE(k.wait_text(5, 39, "Anton"));
  }
};

TEST_F(AntonChosen, KeysTypedWhileStoppedFromOutsideAreKept) {
  kill(k.korvent_pid(), SIGSTOP);
  ASSERT_TRUE(k.wait_for([&] { return k.stopped(); }));
  k.send("me");  // typed at korvent's screen, which still stands
  k.resume();
  EXPECT_TRUE(k.wait_text(5, 39, "Meier")) << "the keys typed meanwhile were dropped";
}

}  // namespace
