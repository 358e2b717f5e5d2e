// Input that must survive slow links, multiplexers and stalled pastes: terminal answers that
// come late, GNU screen's answers, an Esc glued to what follows it, pastes too long or holding
// controls, clicks on a screen that is not shown.
#include <gtest/gtest.h>
#include <signal.h>
#include <sys/wait.h>

#include <string>
#include <vector>

#include "harness.h"

namespace {

using e2e::Korvent;
using e2e::MailDir;
using Answers = Korvent::Options::Answers;

// The marks a terminal in bracketed paste mode (2004) puts before and after pasted text.
constexpr const char* kPasteStart = "\x1b[200~";
constexpr const char* kPasteEnd = "\x1b[201~";

TEST(Input, AnswersThatComeLateNeverReachTheShell) {
  MailDir mail({"2:24/1.0 Meier"});
  Korvent k(Korvent::Options{.davro = mail.path(), .answer_delay_ms = 250});
  ASSERT_TRUE(k.wait_main_screen());
  k.esc();  // at once, long before the answers come back over the slow link
  EXPECT_EQ(WEXITSTATUS(k.wait_exit()), 0);
  EXPECT_TRUE(k.wait_for([&] { return k.output().find("Auf Wiedersehen") != std::string::npos; }));
  // Any byte of a late answer that korvent had not read before leaving would stand in front of
  // this newline.
  EXPECT_EQ(k.left_for_shell(), "\n") << "the shell reads the Enter typed after, nothing more";
}

// GNU screen holds a lone Esc while the mouse is reported: no mouse where it answers as itself,
// nor where it is anywhere on the way (STY: tmux inside screen answers as tmux, but passes the
// mouse mode on to screen).
TEST(Input, InGnuScreenTheMouseStaysOffAndEscAloneEndsKorvent) {
  MailDir mail({"2:24/1.0 Meier"});
  for (const Korvent::Options& options :
       {Korvent::Options{.davro = mail.path(), .answers = Answers::Screen},
        Korvent::Options{.davro = mail.path(), .extra_env = {"STY=4242.pts-0.host"}}}) {
    Korvent k(options);
    ASSERT_TRUE(k.wait_main_screen());
    k.settle();
    k.send("m");
    ASSERT_TRUE(k.wait_text(5, 39, "Meier"));
    EXPECT_EQ(k.output().find("\x1b[?1000h"), std::string::npos) << "screen would hold the Esc";
    k.esc();
    EXPECT_EQ(WEXITSTATUS(k.wait_exit()), 0);
  }
}

class Pastes : public e2e::KorventTest {
 protected:
  // Both addresses begin with 2:24, and the first node is the one a typed "2:24" completes to.
  Pastes() : KorventTest({"2:24/1.0 Meier", "2:2420/1.0 Zorn"}) {}
};

TEST_F(Pastes, AnEscGluedToAPasteInTheMenuIsEscNotFourTicks) {
  type("m");
  type(e2e::kEnter);
  // Row 10, column 36 is the mark cell of the menu's first item.
  ASSERT_TRUE(k.wait_for([&] { return k.cursor_row() == 10 && k.cursor_col() == 36; }))
      << "in the menu";
  // I, L, A and Q are the hot keys of the first four items. Were the Esc lost in the start mark,
  // the pasted letters would tick them instead of korvent ending.
  k.send(std::string("\x1b") + kPasteStart + "ILAQ" + kPasteEnd);
  EXPECT_EQ(WEXITSTATUS(k.wait_exit()), 0) << "Esc ends korvent from the menu";
  EXPECT_TRUE(mail.calls().empty());
}

TEST_F(Pastes, AnOverlongPasteIsNeverTypedAndRingsOnce) {
  // The CR and the letters behind the 70000 x's would open the menu and tick items if the tail of
  // the paste were read as keys.
  type(std::string(kPasteStart) + std::string(70000, 'x') + "\rLAQ" + kPasteEnd);
  EXPECT_TRUE(k.running());
  EXPECT_EQ(k.cursor_row(), 5) << "still in the name field: the pasted Enter opened no menu";
  EXPECT_EQ(k.text_at(5, 39, 5), "     ");
  EXPECT_EQ(k.bells(), 1) << "one bell for the paste's refused characters";
  type("m");
  EXPECT_TRUE(k.wait_text(5, 39, "Meier")) << "keys after the paste are typed";
}

TEST_F(Pastes, ControlsInAPasteRaiseNoSignal) {
  type(std::string(kPasteStart) + "\x03\x1a\x1cM" + kPasteEnd);
  EXPECT_TRUE(k.running());
  EXPECT_FALSE(k.stopped());
  EXPECT_TRUE(k.wait_text(5, 39, "Meier")) << "the pasted M is typed";
  k.send("\x03");
  int status = k.wait_exit();
  ASSERT_TRUE(WIFSIGNALED(status)) << "a Ctrl-C typed outside a paste still ends korvent";
  EXPECT_EQ(WTERMSIG(status), SIGINT);
  EXPECT_TRUE(e2e::same_attributes(k.attributes_now(), k.attributes_at_start()));
}

TEST_F(Pastes, AZeroByteInAPasteLeavesTheEndMarkerWhole) {
  type(e2e::kDown);  // the address field
  // The explicit length of 5 keeps the zero byte; built from the bare literal, the string would
  // end before it.
  type(std::string(kPasteStart) + std::string("2:24\0", 5) + kPasteEnd);
  EXPECT_TRUE(k.wait_text(7, 39, "2:24/1.0")) << k.row_text(7);
}

class AltKeys : public e2e::OneNodeTest {};

TEST_F(AltKeys, AltZeroRunsTheLinkProgramAndAltOneOpensTheHelp) {
  type("m");
  // The literal is split because a hex escape takes in every hex digit that follows: "\x1b1" would
  // be one escape, not ESC and 1. The same holds for ESC and 0 below.
  type(
      "\x1b"
      "1");  // where the desktop terminal takes F1 for its own help
  ASSERT_TRUE(k.wait_text(5, 6, "╔")) << "the help window";
  k.esc();
  ASSERT_TRUE(k.wait_main_screen());
  k.send(
      "\x1b"
      "0");  // and F10 for its menu
  ASSERT_TRUE(k.wait_for([&] { return mail.calls().size() == 1; }));
  EXPECT_EQ(mail.calls()[0][1], "/n2:24/1.0");
}

TEST_F(AltKeys, InTheMenuAltOneShowsF1sTopicAndAltZeroRunsTheTicks) {
  type("m");
  type(e2e::kEnter);
  type(e2e::kDown);
  type(e2e::kDown);  // a topic of its own, not the first
  // Takes all 25 rows, so the two ways into the help are compared on the whole picture and not
  // just on the topic's title.
  auto screen = [&] {
    std::vector<std::string> rows;
    for (int row = 1; row <= 25; ++row) {
      rows.push_back(k.row_text(row));
    }
    return rows;
  };
  type(e2e::kF1);
  ASSERT_TRUE(k.wait_text(5, 6, "╔"));
  std::vector<std::string> by_f1 = screen();
  k.esc();
  type(
      "\x1b"
      "1");
  ASSERT_TRUE(k.wait_text(5, 6, "╔"));
  EXPECT_EQ(screen(), by_f1);
  k.esc();
  type("l");
  type("p");
  type(
      "\x1b"
      "0");
  ASSERT_TRUE(k.wait_for([&] { return mail.calls().size() == 1; }));
  // The ticks set by l and p follow the node as /l and /p, which shows that Alt-0 runs with the
  // menu's state.
  EXPECT_EQ(mail.calls()[0],
            (std::vector<std::string>{mail.path() + "/davlnk.exe", "/n2:24/1.0", "/l", "/p"}));
}

TEST(InputWindow, ClicksUnderTheTooSmallNoticeAreDropped) {
  MailDir mail({"2:24/1.0 Meier"});
  Korvent k(mail.path());
  ASSERT_TRUE(k.wait_main_screen());
  ASSERT_TRUE(k.wait_for([&] { return k.mouse_reports(); }));
  k.send("m");
  k.send(e2e::kEnter);
  ASSERT_TRUE(k.wait_for([&] { return k.cursor_row() == 10 && k.cursor_col() == 36; }))
      << "in the menu";
  k.resize(23, 80);
  ASSERT_TRUE(k.wait_text(1, 1, "Fenster zu klein"));
  k.send(e2e::click(20, 11));  // where %LIST stands on the hidden menu
  k.settle();
  k.resize(25, 80);
  ASSERT_TRUE(k.wait_main_screen());
  k.settle();
  EXPECT_EQ(k.text_at(11, 36, 1), " ") << "nothing ticked";
}

}  // namespace
