// What korvent asks of the terminal while it has it (pasted text marked, mouse reports, the
// keyboard protocol's flag where the terminal speaks it) and gives back wherever it hands the
// terminal over: the link program, a stop, the exit, a fatal signal. Keys and clicks as such
// terminals send them.
#include <gtest/gtest.h>
#include <signal.h>
#include <sys/wait.h>

#include <string>
#include <string_view>

#include "harness.h"

namespace {

using e2e::Korvent;
using e2e::MailDir;
using Answers = Korvent::Options::Answers;

// One run of questions: the keyboard flags, the secondary device attributes, the state of mode
// 1006, a status report and the primary device attributes. at() looks for the run whole, so a
// changed order or a sequence slipped in between gives npos, and the comparison with the first
// frame fails.
constexpr std::string_view kQuery = "\x1b[?u\x1b[>c\x1b[?1006$p\x1b[5n\x1b[c";
constexpr std::string_view kPasteOn = "\x1b[?2004h";
constexpr std::string_view kMouseOn = "\x1b[?1000h\x1b[?1006h";
// Paste and mouse in one piece, as they are expected after the link program, when the answers are
// already known. At the start they come apart, paste ahead of the first frame and mouse after it,
// so kPasteOn and kMouseOn are looked for on their own.
constexpr std::string_view kModesOn = "\x1b[?2004h\x1b[?1000h\x1b[?1006h";
constexpr std::string_view kModesOff = "\x1b[?2004l\x1b[?1006l\x1b[?1000l";
// The protocol keeps its flags on a stack: this pushes flag 1 and kPop takes one entry off. A push
// left without its pop would keep the flags at 1 and all_off() false.
constexpr std::string_view kPush = "\x1b[>1u";
constexpr std::string_view kPop = "\x1b[<u";

// korvent on one node in a terminal that answers the keyboard query as `answers` says.
class Modes : public ::testing::Test {
 protected:
  void start(Answers answers, std::vector<std::string> args = {}) {
    // emplace destroys the korvent of an earlier round before it builds the next, so a test may
    // call start() in a loop. The mail directory stays the same over the rounds.
    k.emplace(Korvent::Options{.davro = mail.path(), .args = std::move(args), .answers = answers});
    ASSERT_TRUE(k->wait_main_screen());
    k->settle();
  }
  // Where in the output bytes stand from `from` on, or npos.
  std::size_t at(std::string_view bytes, std::size_t from = 0) const {
    // The result counts from the beginning of the output, not from `from`, so it can be compared
    // with other positions or passed back in as the next start. npos is the largest size_t: bytes
    // that never came fail an EXPECT_LT that has them on its left.
    return k->output().find(bytes, from);
  }
  // Reads until bytes have arrived after `from`.
  bool arrives(std::string_view bytes, std::size_t from) {
    return k->wait_for([&] { return at(bytes, from) != std::string::npos; });
  }
  // Whether the terminal holds every mode korvent asks for, or none of them.
  bool all_on() const {
    return k->keyboard_flags() == 1 && k->mouse_reports() && k->bracketed_paste();
  }
  // Not the opposite of all_on(): with one mode left on, both are false.
  bool all_off() const {
    return k->keyboard_flags() == 0 && !k->mouse_reports() && !k->bracketed_paste();
  }

  // Mdr comes before Meier in name order, so "m" finds Mdr and Right goes on to Meier. The waits
  // at row 5, column 39 rest on these two names.
  MailDir mail{{"2:24/1.0 Meier", "2:24/2.0 Mdr"}};
  // Empty until start() has run, and the helpers above use it unchecked, so a test calls start()
  // first.
  std::optional<Korvent> k;
};

TEST_F(Modes, OnOnlyWhileKorventHasTheTerminal) {
  start(Answers::Protocol);
  std::size_t first_frame = at("\x1b[2J");
  EXPECT_LT(at(kQuery), first_frame) << "asked ahead of the first frame, never waited for";
  EXPECT_LT(at(kPasteOn), first_frame);
  ASSERT_TRUE(k->wait_for([&] { return all_on(); }))
      << "flag 1 pushed on the flags reply, the mouse on once the answers are in";
  EXPECT_GT(at(kMouseOn), first_frame);

  k->send("m");
  ASSERT_TRUE(k->wait_text(5, 39, "Mdr"));
  // Taken before F10, so that the searches below cannot match bytes written earlier.
  std::size_t before_link = k->output().size();
  k->send(e2e::kF10);
  ASSERT_TRUE(k->wait_for([&] { return mail.calls().size() == 1; }));
  std::string handed = std::string(kPop) + std::string(kModesOff);
  ASSERT_TRUE(arrives(handed, before_link)) << "off while the link program runs";
  // Searched from the place where the modes went off, which proves the order: off first, then on.
  EXPECT_TRUE(arrives(std::string(kPush) + std::string(kModesOn), at(handed, before_link)))
      << "and on again after it";
  EXPECT_TRUE(k->wait_for([&] { return all_on(); }));

  k->send(e2e::kProtocolCtrlZ);
  ASSERT_TRUE(k->wait_for([&] { return k->stopped(); })) << "Ctrl-Z as the protocol sends it";
  EXPECT_TRUE(k->wait_for([&] { return all_off(); }));
  EXPECT_TRUE(e2e::same_attributes(k->attributes_now(), k->attributes_at_start()));
  // With the old picture wiped from the emulator, the Mdr awaited next can only come from a
  // repaint after the resume.
  k->clear_emulator();
  k->resume();
  ASSERT_TRUE(k->wait_text(5, 39, "Mdr")) << "the screen comes back";
  EXPECT_TRUE(k->wait_for([&] { return all_on(); })) << "on again after fg";
  k->settle();

  std::size_t before_exit = k->output().size();
  k->send(e2e::kProtocolEsc);
  EXPECT_EQ(WEXITSTATUS(k->wait_exit()), 0);
  // Once the banner has been read, everything written ahead of it has been read too, so the search
  // for the last switch-off needs no waiting.
  ASSERT_TRUE(arrives("Auf Wiedersehen", before_exit));
  std::size_t last_off = at(handed, before_exit);
  ASSERT_NE(last_off, std::string::npos);
  EXPECT_LT(last_off, at("Auf Wiedersehen", before_exit)) << "off before the exit banner";
  EXPECT_TRUE(all_off()) << "a terminal left answers flags 0";
}

TEST_F(Modes, EveryFatalSignalHandsThemBack) {
  for (int sig : {SIGTERM, SIGINT, SIGQUIT, SIGUSR1}) {
    start(Answers::Protocol);
    ASSERT_TRUE(k->wait_for([&] { return all_on(); }));
    kill(k->korvent_pid(), sig);
    int status = k->wait_exit();
    // The process has to die of the signal itself; a handler that tidied up and then called exit
    // would show a normal exit status here.
    ASSERT_TRUE(WIFSIGNALED(status)) << sig;
    EXPECT_EQ(WTERMSIG(status), sig);
    // Modes off, then the cursor to row 25, colours reset and a new line. The output must end with
    // exactly these bytes, so anything written after them fails the test.
    std::string last = std::string(kPop) + std::string(kModesOff) + "\x1b[25;1H\x1b[0m\r\n";
    EXPECT_TRUE(k->wait_for([&] {
      const std::string& out = k->output();
      // The size is compared first: with shorter output the subtraction would wrap round to a huge
      // position and substr would throw.
      return out.size() >= last.size() && out.substr(out.size() - last.size()) == last;
    })) << sig
        << testing::PrintToString(k->output().substr(k->output().size() - 30));
    EXPECT_TRUE(all_off()) << sig;
  }
}

TEST_F(Modes, WithTheProtocolEscEndsAtOnceAndABareEscByteIsNoKey) {
  start(Answers::Protocol);
  ASSERT_TRUE(k->wait_for([&] { return all_on(); }));
  k->send("\x1b[109u");  // m, in the protocol's form: the terminal has had the push
  ASSERT_TRUE(k->wait_text(5, 39, "Mdr"));
  k->esc();  // returns once korvent has given the bare ESC up
  // If the bare ESC had counted as Esc, korvent would have ended and this Right would bring no
  // Meier.
  k->send(e2e::kRight);
  EXPECT_TRUE(k->wait_text(5, 39, "Meier")) << "the ESC byte was dropped, not taken for Esc";
  EXPECT_TRUE(k->running());
  k->send(e2e::kEnter);
  k->send(e2e::kProtocolCtrlL);
  EXPECT_TRUE(k->wait_text(10, 65, "X")) << "Ctrl-L ticks %SLIST";
  k->send(e2e::kProtocolEsc);
  EXPECT_EQ(WEXITSTATUS(k->wait_exit()), 0);
}

TEST_F(Modes, WithTheProtocolCtrlCEndsKorventAsTheDriverWould) {
  start(Answers::Protocol);
  ASSERT_TRUE(k->wait_for([&] { return all_on(); }));
  // In the protocol's form Ctrl-C is an escape sequence, not the byte 0x03, so the terminal driver
  // raises no SIGINT. korvent has to end itself by that signal.
  k->send(e2e::kProtocolCtrlC);
  int status = k->wait_exit();
  ASSERT_TRUE(WIFSIGNALED(status));
  EXPECT_EQ(WTERMSIG(status), SIGINT);
  EXPECT_TRUE(e2e::same_attributes(k->attributes_now(), k->attributes_at_start()));
  EXPECT_TRUE(k->wait_for([&] { return all_off(); }));
}

TEST_F(Modes, ATerminalWithoutTheProtocolKeepsTheEscWait) {
  for (Answers answers : {Answers::Legacy, Answers::None}) {
    start(answers);
    EXPECT_EQ(at(kPush), std::string::npos) << "nothing pushed";
    // The result of the wait is compared with what this terminal should give: true for Legacy, and
    // for None false, after the wait has run its full limit.
    EXPECT_EQ(k->wait_for([&] { return k->mouse_reports(); }, 1500), answers == Answers::Legacy)
        << "the mouse only once the answers say SGR reports will come";
    EXPECT_TRUE(k->bracketed_paste());
    k->esc();
    EXPECT_EQ(WEXITSTATUS(k->wait_exit()), 0) << "a lone ESC is Esc after the wait";
    EXPECT_TRUE(all_off());
  }
}

TEST_F(Modes, ClicksAndTheWheelActAsTheirKeys) {
  start(Answers::Legacy);
  ASSERT_TRUE(k->wait_for([&] { return k->mouse_reports(); }));
  k->send(e2e::wheel_down(50, 5));
  ASSERT_TRUE(k->wait_text(5, 39, "Mdr")) << "the wheel leafs as Right";
  // Of two nodes, the first step showed Mdr and this one shows Meier; the step up then goes back
  // to Mdr.
  k->send(e2e::wheel_down(50, 5));
  ASSERT_TRUE(k->wait_text(5, 39, "Meier"));
  k->send(e2e::wheel_up(50, 5));
  ASSERT_TRUE(k->wait_text(5, 39, "Mdr"));
  k->send(e2e::click(45, 7));
  ASSERT_TRUE(k->wait_for([&] { return k->cursor_row() == 7; })) << "to the address field";
  // Enter opens the menu, where the click on row 11 then lands on %LIST.
  k->send(e2e::kEnter);
  k->send(e2e::click(20, 11));
  EXPECT_TRUE(k->wait_text(11, 36, "X")) << "a click on %LIST ticks it";
  EXPECT_EQ(k->cursor_row(), 11);
  k->send(e2e::click(40, 5));
  ASSERT_TRUE(k->wait_for([&] { return k->cursor_row() == 5 && k->cursor_col() == 39; }))
      << "back to the name field, as N";
  k->send(e2e::kF1);
  ASSERT_TRUE(k->wait_text(5, 6, "╔"));
  k->settle();
  std::string first_line = k->text_at(6, 7, 67);
  // Read before scrolling: row 9 is three below row 6, so one wheel step must bring this text to
  // the top row.
  std::string fourth_line = k->text_at(9, 7, 67);
  k->send(e2e::wheel_down(40, 10));
  EXPECT_TRUE(k->wait_text(6, 7, fourth_line)) << "three lines a step";
  k->send(e2e::wheel_up(40, 10));
  EXPECT_TRUE(k->wait_text(6, 7, first_line));
  k->send(e2e::click(40, 10));
  k->send(e2e::click(2, 2));
  EXPECT_TRUE(k->wait_for([&] { return k->text_at(5, 6, 1) != "╔"; })) << "closed as by Esc";
  EXPECT_TRUE(k->wait_main_screen());
  EXPECT_EQ(k->bells(), 0);
}

TEST_F(Modes, NoMouseLeavesTheMouseToTheTerminal) {
  start(Answers::Legacy, {"--no-mouse"});
  EXPECT_EQ(at("\x1b[?1000h"), std::string::npos);
  EXPECT_FALSE(k->mouse_reports());
  EXPECT_TRUE(k->bracketed_paste()) << "pastes are still marked";
  k->esc();
  EXPECT_EQ(WEXITSTATUS(k->wait_exit()), 0);
  // The switch-off is missing as well, because the mouse was never switched on.
  EXPECT_EQ(at("\x1b[?1000l"), std::string::npos) << "nothing to switch off";
}

}  // namespace
