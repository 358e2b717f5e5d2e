#include "console/internal/terminal.h"

#include <gtest/gtest.h>
#include <poll.h>
#include <pty.h>
#include <sys/ioctl.h>
#include <unistd.h>

#include <chrono>
#include <csignal>
#include <cstring>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "console/internal/terminal_safe.h"

namespace {

using Clock = std::chrono::steady_clock;

// The terminal's side of a pseudo terminal pair: korvent's end is the slave, the test reads
// what reached the terminal from the master.
class PtyPair {
 public:
  PtyPair() {
    if (openpty(&master_, &slave_, nullptr, nullptr, nullptr) != 0) {
      master_ = slave_ = -1;
    }
  }
  ~PtyPair() {
    for (int fd : {master_, slave_}) {
      if (fd >= 0) {
        close(fd);
      }
    }
  }
  PtyPair(const PtyPair&) = delete;
  PtyPair& operator=(const PtyPair&) = delete;

  bool open() const { return master_ >= 0; }
  // Bytes as the terminal sends them: keys, answers.
  void type(const std::string& bytes) const {
    ASSERT_EQ(write(master_, bytes.data(), bytes.size()), static_cast<ssize_t>(bytes.size()));
  }
  int slave() const { return slave_; }

  termios attributes() const {
    termios now{};
    tcgetattr(slave_, &now);
    return now;
  }

  // What the terminal received: at least `expected` bytes where they come within two seconds
  // (the pty passes them on asynchronously), and whatever else is already there.
  std::string received(std::size_t expected) const {
    std::string bytes;
    auto give_up = Clock::now() + std::chrono::seconds(2);
    for (;;) {
      int wait = bytes.size() < expected && Clock::now() < give_up ? 20 : 0;
      pollfd ready{master_, POLLIN, 0};
      if (poll(&ready, 1, wait) <= 0) {
        if (wait == 0) {
          return bytes;
        }
        continue;
      }
      char buffer[256];
      ssize_t n = read(master_, buffer, sizeof buffer);
      if (n <= 0) {
        return bytes;
      }
      bytes.append(buffer, static_cast<std::size_t>(n));
    }
  }

 private:
  int master_ = -1;
  int slave_ = -1;
};

// The attributes key mode makes of line mode: no canonical input, echo, extensions or signal
// characters, no flow control, one byte at a time.
termios key_mode_of(termios line) {
  line.c_lflag &= ~static_cast<tcflag_t>(ICANON | ECHO | IEXTEN | ISIG);
  line.c_iflag &= ~static_cast<tcflag_t>(IXON | ICRNL | INLCR | IGNCR);
  line.c_cc[VMIN] = 1;
  line.c_cc[VTIME] = 0;
  return line;
}

bool same_attributes(const termios& a, const termios& b) {
  return a.c_iflag == b.c_iflag && a.c_oflag == b.c_oflag && a.c_cflag == b.c_cflag &&
         a.c_lflag == b.c_lflag && std::memcmp(a.c_cc, b.c_cc, sizeof a.c_cc) == 0;
}

enum class Mode { Line, Key };

// One step of the terminal's life, the bytes the terminal receives for it, and the mode and
// phase it is left in.
struct Transition {
  const char* step;
  std::function<void(Terminal&, std::unique_ptr<Terminal::Loan>&)> act;
  std::string bytes;
  Mode mode;
  TerminalPhase phase;
};

// The pseudo terminal says 0x0, as a serial line does: its size is asked first.
const std::string kSizeQuery = "\x1b[999;999H\x1b[6n";
const std::string kQuery = kSizeQuery + "\x1b[?u\x1b[>c\x1b[?1006$p\x1b[5n\x1b[c";
const std::string kOn = "\x1b[?2004h";
const std::string kOff = "\x1b[?2004l";
const std::string kMouseOn = "\x1b[?1000h\x1b[?1006h";
const std::string kMouseOff = "\x1b[?1006l\x1b[?1000l";
const std::string kPush = "\x1b[>1u";
const std::string kPop = "\x1b[<u";
const std::string kStop = "\x1b[0m\x1b[999;1H";
const std::string kFatal = "\x18\x1b(B";
// No window size followed yet: the window's last row.
const std::string kBelowUnknownWindow = "\x1b[999;1H";
// The line feed reaches the terminal as CR LF: the saved line mode maps it (ONLCR).
const std::string kLastWords = "\x1b[0m\r\n";

// What the terminal carries ahead goes out with the next frame: the writer's part, played here.
void send_ahead(Terminal& terminal, PtyPair& pty) {
  std::string ahead = terminal.take_ahead();
  ASSERT_EQ(write(pty.slave(), ahead.data(), ahead.size()), static_cast<ssize_t>(ahead.size()));
  terminal.questions_sent();
}

class TerminalLife : public ::testing::Test {
 protected:
  void TearDown() override {
    // take() installed korvent's handlers in this test process; the test's own end is plain.
    for (int sig : {SIGINT,  SIGTERM, SIGQUIT, SIGHUP,    SIGPIPE, SIGALRM, SIGUSR1,
                    SIGUSR2, SIGXCPU, SIGXFSZ, SIGVTALRM, SIGPROF, SIGABRT, SIGSEGV,
                    SIGBUS,  SIGFPE,  SIGILL,  SIGTSTP,   SIGCONT, SIGWINCH}) {
      std::signal(sig, SIG_DFL);
    }
  }

  // Runs the transitions in order on one terminal, checking after each what it received and
  // the attributes it was left with.
  void live(const std::vector<Transition>& life) {
    PtyPair pty;
    if (!pty.open()) {
      GTEST_SKIP() << "no pseudo terminal can be opened here";
    }
    termios line = pty.attributes();
    termios key = key_mode_of(line);
    Terminal terminal(pty.slave(), pty.slave());
    std::unique_ptr<Terminal::Loan> loan;
    for (const Transition& t : life) {
      t.act(terminal, loan);
      send_ahead(terminal, pty);
      EXPECT_EQ(pty.received(t.bytes.size()), t.bytes) << t.step;
      EXPECT_TRUE(same_attributes(pty.attributes(), t.mode == Mode::Key ? key : line)) << t.step;
      EXPECT_EQ(terminal.phase(), t.phase) << t.step;
    }
  }
};

void take(Terminal& terminal, bool mouse) { ASSERT_TRUE(terminal.take(mouse)); }

// The device attributes, as the key reader hands them on, and what they make due.
void answers_in(Terminal& terminal, std::unique_ptr<Terminal::Loan>& /*loan*/) {
  terminal.queries().heard({answers::Answer::Kind::DeviceAttributes});
  terminal.follow_answers();
}

TEST_F(TerminalLife, TakeLendResumeAndHandBackSendExactlyTheirSequencesInOrder) {
  using Loan = std::unique_ptr<Terminal::Loan>;
  live({
      {"take", [](Terminal& t, Loan&) { take(t, true); }, kQuery + kOn, Mode::Key, kTaken},
      {"answers in: mouse reports welcome", answers_in, kMouseOn, Mode::Key, kTaken},
      {"keyboard protocol learnt", [](Terminal& t, Loan&) { t.switch_on(kKeyboardFlag); }, kPush,
       Mode::Key, kTaken},
      {"learnt again", [](Terminal& t, Loan&) { t.switch_on(kKeyboardFlag); }, "", Mode::Key,
       kTaken},
      {"lend", [](Terminal& t, Loan& loan) { loan.reset(new Terminal::Loan(t.lend())); },
       kPop + kOff + kMouseOff, Mode::Line, kLent},
      {"loan ends", [](Terminal&, Loan& loan) { loan.reset(); }, kPush + kOn + kMouseOn, Mode::Key,
       kTaken},
      {"no stop to resume from", [](Terminal& t, Loan&) { EXPECT_FALSE(t.resume()); }, "",
       Mode::Key, kTaken},
      {"stop", [](Terminal&, Loan&) { terminal_safe::hand_back(terminal_safe::Leaving::Stop); },
       kPop + kOff + kMouseOff + kStop, Mode::Line, kStopped},
      {"resume",
       [](Terminal& t, Loan&) {
         terminal_safe::note_continued();
         EXPECT_TRUE(t.resume());
       },
       kSizeQuery + kPush + kOn + kMouseOn, Mode::Key, kTaken},
      {"fatal signal",
       [](Terminal&, Loan&) { terminal_safe::hand_back(terminal_safe::Leaving::Fatal); },
       kFatal + kPop + kOff + kMouseOff + kBelowUnknownWindow + kLastWords, Mode::Line,
       kHandedBack},
  });
}

TEST_F(TerminalLife, WithoutMouseAndAtTheEndOnlyWhatIsOnGoesOff) {
  using Loan = std::unique_ptr<Terminal::Loan>;
  live({
      {"take without mouse", [](Terminal& t, Loan&) { take(t, false); }, kQuery + kOn, Mode::Key,
       kTaken},
      {"answers in: mouse welcome, but left off", answers_in, "", Mode::Key, kTaken},
      {"hand back before the last words", [](Terminal& t, Loan&) { t.hand_back(); }, kOff,
       Mode::Key, kHandedBack},
      {"handed back twice", [](Terminal& t, Loan&) { t.hand_back(); }, "", Mode::Key, kHandedBack},
      {"stopped then",
       [](Terminal&, Loan&) { terminal_safe::hand_back(terminal_safe::Leaving::Stop); }, kStop,
       Mode::Line, kHandedBack},
      {"continued then: nothing taken back",
       [](Terminal& t, Loan&) {
         terminal_safe::note_continued();
         t.resume();
       },
       "", Mode::Line, kHandedBack},
      {"hung up, the terminal perhaps still there: the last words as for any end",
       [](Terminal&, Loan&) { terminal_safe::hand_back(terminal_safe::Leaving::HangUp); },
       kFatal + kBelowUnknownWindow + kLastWords, Mode::Line, kHandedBack},
  });
}

TEST_F(TerminalLife, AnAnswerOnItsWayIsReadAndDroppedBeforeTheTerminalIsLent) {
  PtyPair pty;
  if (!pty.open()) {
    GTEST_SKIP() << "no pseudo terminal can be opened here";
  }
  Terminal terminal(pty.slave(), pty.slave());
  ASSERT_TRUE(terminal.take(false));
  EXPECT_FALSE(terminal.queries().awaiting().answer) << "not asked before the first frame goes out";
  send_ahead(terminal, pty);
  EXPECT_TRUE(terminal.queries().awaiting().answer);
  // The answers, and Enter typed with them: in line mode a whole line that could be read.
  pty.type("\x1b[24;80R\x1b[>41;379;0c\x1b[?1006;2$y\x1b[0n\x1b[?62;22c\r");
  {
    Terminal::Loan loan = terminal.lend();
    int unread = -1;
    ASSERT_EQ(ioctl(pty.slave(), FIONREAD, &unread), 0);
    EXPECT_EQ(unread, 0) << "nothing of the answers is left for the link program";
  }
  EXPECT_FALSE(terminal.queries().awaiting().answer) << "and they are no longer waited for";
  terminal.hand_back();
}

TEST(Terminal, NoTerminalIsNeverTaken) {
  int pipe_ends[2];
  ASSERT_EQ(pipe(pipe_ends), 0);
  Terminal terminal(pipe_ends[0], pipe_ends[1]);
  EXPECT_FALSE(terminal.take(true));
  close(pipe_ends[0]);
  close(pipe_ends[1]);
}

}  // namespace
