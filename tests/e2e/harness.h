// End-to-end harness: the real korvent in a pseudo terminal, its output read by libvterm.
// Keys go in as a terminal sends them; tests read cells, colours, the cursor, bells, the
// recorded calls of a stand-in link program, the exit status and the terminal's attributes.
#pragma once

#include <gtest/gtest.h>
#include <sys/types.h>
#include <termios.h>

#include <chrono>
#include <functional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

struct VTerm;
struct VTermScreen;

namespace e2e {

// Keys as an xterm sends them.
inline constexpr const char* kUp = "\x1b[A";
inline constexpr const char* kDown = "\x1b[B";
inline constexpr const char* kRight = "\x1b[C";
inline constexpr const char* kLeft = "\x1b[D";
inline constexpr const char* kHome = "\x1b[H";
inline constexpr const char* kEnd = "\x1b[F";
inline constexpr const char* kPgUp = "\x1b[5~";
inline constexpr const char* kPgDn = "\x1b[6~";
inline constexpr const char* kDelete = "\x1b[3~";
inline constexpr const char* kF1 = "\x1bOP";
inline constexpr const char* kF10 = "\x1b[21~";
inline constexpr const char* kEnter = "\r";
inline constexpr const char* kBackspace = "\x7f";

// Keys as a terminal that speaks the keyboard protocol sends them with flag 1 pushed.
inline constexpr const char* kProtocolEsc = "\x1b[27u";
inline constexpr const char* kProtocolCtrlC = "\x1b[99;5u";
inline constexpr const char* kProtocolCtrlZ = "\x1b[122;5u";
inline constexpr const char* kProtocolCtrlL = "\x1b[108;5u";

// An SGR mouse report: a press of the left button, or a wheel step, at column and row from 1.
std::string click(int col, int row);
std::string wheel_up(int col, int row);
std::string wheel_down(int col, int row);

// ANSI colour numbers as libvterm reports them (0 black .. 7 white).
enum Colour { kBlack = 0, kRed = 1, kGreen = 2, kYellow = 3, kBlue = 4, kMagenta = 5, kWhite = 7 };

// Seven nodes whose name order is their list order: each Right press shows the next one, round
// again after the last; and the name shown after press presses past the first.
inline const std::vector<std::string> kSevenNodes = {
    "2:24/1.0 Anton", "2:24/2.0 Berta",     "2:24/3.0 Caesar", "2:24/4.0 Dora",
    "2:24/5.0 Emil",  "2:24/6.0 Friedrich", "2:24/7.0 Gustav",
};
std::string seven_nodes_name(std::size_t press);

// A mail directory for one test: node file, the shipped data files, a recording link program.
class MailDir {
 public:
  // Nodes as "zone:net/node.point name" lines (UTF-8), written with korvent-nodes.
  explicit MailDir(const std::vector<std::string>& nodes = {}, const std::string& dir_suffix = "");
  ~MailDir();
  MailDir(const MailDir&) = delete;
  MailDir& operator=(const MailDir&) = delete;

  const std::string& path() const { return path_; }
  std::string file(const std::string& name) const { return path_ + "/" + name; }
  void write(const std::string& name, const std::string& bytes) const;
  std::string read(const std::string& name) const;

  // Each run of the link program: its arguments, program path first.
  std::vector<std::vector<std::string>> calls() const;
  // The terminal mode each run saw: "line" or "key".
  std::vector<std::string> modes() const;

 private:
  std::string path_;
};

struct Cell {
  std::string text;  // UTF-8
  int fg = -1;       // palette index of the eight colours, -1 for the default
  int bg = -1;
  bool bold = false;
  bool bright = false;  // fg came in its bright form (SGR 90-97)
  bool reverse = false;
  bool underline = false;
};

class Korvent {
 public:
  // Every member has a default, so a test names only what it changes: {.davro = ..., ...}.
  struct Options {
    std::string davro{};  // the DAVRO value; unset when `unset_davro`
    bool unset_davro = false;
    bool utf8 = true;      // C.UTF-8 locale, else C; the emulator reads UTF-8 or single bytes
    std::string locale{};  // instead: this LC_ALL (and LOCPATH=locale_path when that is set)
    std::string locale_path{};
    std::vector<std::string> extra_env{};  // NAME=value, replacing the harness's own NAME
    std::string program = KORVENT_BIN;
    std::vector<std::string> wrapper{};  // a tool that runs korvent, such as valgrind or strace
    int rows = 25;                       // the window's size at the start
    int cols = 80;
    std::vector<std::string> args{};
    // Started as `korvent &` from a shell whose line editor holds the terminal (no ICANON, no
    // echo, no ICRNL); resume() is then the shell's `fg`, which gives back line mode first.
    bool background = false;
    // How the terminal answers korvent's query (CSI ? u, CSI > c, CSI ? 1006 $ p, CSI c): as
    // xterm does (no flags, its secondary attributes, the mode known), as kitty does (its flags
    // first), as GNU screen 4 does (secondary attributes 83, no mode report), or not at all.
    enum class Answers { Legacy, Protocol, Screen, None } answers = Answers::Legacy;
    // Whether the terminal answers a status report (CSI 5 n), as every terminal does, or not.
    bool status_reports = true;
    // Whether the line says the window's size; where not it says 0x0, as a serial line does, and
    // the terminal behind it, rows x cols, answers the cursor position (CSI 6 n).
    bool line_says_size = true;
    // The answers arrive this much later, as over a slow link.
    int answer_delay_ms = 0;
    // ESCDELAY, the Esc wait.
    int esc_wait_ms = 25;
    // Changes the terminal's line mode before korvent starts, as `stty` would.
    std::function<void(termios&)> line_mode{};
  };

  explicit Korvent(const Options& options);
  explicit Korvent(const std::string& davro) : Korvent(Options{.davro = davro}) {}
  ~Korvent();
  Korvent(const Korvent&) = delete;
  Korvent& operator=(const Korvent&) = delete;

  // Sends bytes as typed. A lone Esc is followed by a pause longer than the Esc wait.
  void send(std::string_view bytes);
  // Sends bytes in one write without reading anything korvent writes meanwhile, as a terminal
  // that is slow to take its output still sends keys.
  void send_unread(std::string_view bytes);
  // korvent sleeps in a write to the terminal that cannot go on until its output is read.
  bool blocked_writing() const;
  void esc();

  // The window changes size, as a user drags it; korvent learns of it by SIGWINCH.
  void resize(int rows, int cols);

  // Reads output until korvent waits for a key with nothing left to do (at_rest), or, where that
  // cannot be seen or it waits on a time limit, until it has been quiet for quiet_ms (or max_ms
  // passed).
  void settle(int quiet_ms = 120, int max_ms = 3000);
  // korvent sleeps in its wait for a key, without a time limit, with no signal pending, every
  // byte sent read and everything it wrote read here; or it has ended or stopped and everything
  // it wrote is read. Never true under a wrapper, whose process is not korvent's alone.
  bool at_rest() { return activity() == Activity::Resting; }
  // Reads output until pred holds; false after timeout_ms.
  bool wait_for(const std::function<bool()>& pred, int timeout_ms = 4000);
  bool wait_text(int row, int col, std::string_view text, int timeout_ms = 4000);
  // Reads output until korvent has taken the terminal back from the link program: its modes
  // switched on again in the output after position from. Keys typed before then are dropped.
  bool wait_terminal_back(std::size_t from, int timeout_ms = 4000) {
    return wait_for([&] { return output_.find("\x1b[?2004h", from) != std::string::npos; },
                    timeout_ms);
  }
  // Reads output until the main screen's title stands where the picture puts it.
  bool wait_main_screen(int timeout_ms = 4000) {
    return wait_text(3, 4, "KORVENT 1.0", timeout_ms);
  }

  // Screen, 1-based like the cursor-position sequence.
  Cell cell(int col, int row) const;
  std::string row_text(int row) const;
  std::string text_at(int row, int col, int width) const;
  int cursor_col() const;
  int cursor_row() const;
  int bells() const { return bells_; }
  const std::string& output() const { return output_; }

  // Waits for the end; returns the waitpid status, or -1 after timeout_ms.
  int wait_exit(int timeout_ms = 4000);
  bool running();
  // korvent's own process (the harness runs it under a small job-control shell).
  pid_t korvent_pid() const { return korvent_pid_; }
  // Job control: whether korvent is stopped (and the shell holds the terminal), and the
  // shell's `fg`.
  bool stopped() const;
  void resume();
  // Wipes the emulator's screen, as a shell's output would cover it while korvent is stopped.
  void clear_emulator();
  // The terminal's answers held back from now (a terminal still busy with what it was sent),
  // and sent when released.
  void hold_answers(bool hold) { holding_answers_ = hold; }

  // What the terminal holds of the modes korvent asked for: the keyboard protocol's flags (the
  // top of its stack, 0 when empty), mouse reports and bracketed paste.
  int keyboard_flags() const { return keyboard_stack_.empty() ? 0 : keyboard_stack_.back(); }
  bool mouse_reports() const { return mouse_ && sgr_mouse_; }
  bool bracketed_paste() const { return paste_; }

  termios attributes_now() const;
  const termios& attributes_at_start() const { return start_attributes_; }

  // After korvent has ended: types Enter, as the operator would at the shell's prompt, and
  // returns the line the shell then reads.
  std::string left_for_shell();

  // The terminal goes away under korvent: both ends of the pty are closed.
  void hang_up();

  // The screen as an SVG picture.
  std::string svg() const;

 private:
  // Reads output until korvent is at rest, or has been quiet for quiet_ms where it cannot be
  // seen (or, with quiet_while_waiting, sleeps on a time limit); max_ms at most.
  void wait_for_rest(int quiet_ms, int max_ms, bool quiet_while_waiting);
  // Sends the answers that are due, then reads output for up to timeout_ms.
  void pump(int timeout_ms);
  void read_output(int timeout_ms);
  // An end of the pseudo terminal holds a byte not yet read: korvent's input at the slave, its
  // output at the master.
  static bool unread(int end);
  // What korvent is doing, as far as the kernel tells: at rest (see at_rest); asleep in its wait
  // for input with a time limit, every byte read, as when an unfinished key waits to be decided;
  // asleep elsewhere, as while the link program runs (which no silence of korvent's ends: the
  // program may simply be slow to start on a loaded machine); busy (running, a signal pending,
  // or input unread); or not to be seen (under a wrapper).
  enum class Activity { Resting, Waiting, Elsewhere, Busy, Unseen };
  Activity activity();
  // Follows the sequences in output not read yet: modes set and reset, the keyboard stack,
  // and the query, answered as the terminal of options.answers would.
  void follow_modes();

  int rows_ = 25;
  int cols_ = 80;
  int master_ = -1;
  int slave_ = -1;
  pid_t pid_ = -1;
  pid_t korvent_pid_ = -1;
  int status_ = -1;
  bool exited_ = false;
  termios start_attributes_{};
  VTerm* vt_ = nullptr;
  VTermScreen* screen_ = nullptr;
  int bells_ = 0;
  std::string output_;
  int esc_wait_ms_ = 25;
  Options::Answers answers_ = Options::Answers::Legacy;
  int answer_delay_ms_ = 0;
  // Answers not sent yet, and when they are due.
  std::vector<std::pair<std::chrono::steady_clock::time_point, std::string>> due_answers_;
  void answer(const std::string& bytes);
  bool watchable_ = true;     // at_rest can see korvent's process
  bool utf8_ = true;          // the emulator reads UTF-8
  std::string unfed_;         // read, but the start of a character the emulator waits to have whole
  std::size_t followed_ = 0;  // output_ up to here is followed
  std::vector<int> keyboard_stack_;
  bool mouse_ = false;
  bool sgr_mouse_ = false;
  bool paste_ = false;
  bool status_reports_ = true;
  bool holding_answers_ = false;
};

// A build with AddressSanitizer: it reserves far more address space than any limit of a test
// and keeps freed memory in its quarantine, so memory figures mean nothing there.
#if defined(__SANITIZE_ADDRESS__)
inline constexpr bool kSanitized = true;
#else
inline constexpr bool kSanitized = false;
#endif

// True when the two attribute records agree on every flag and the control characters.
bool same_attributes(const termios& a, const termios& b);

// The top-left cell holds a bright white blank on black, whatever the picture has there.
void expect_top_left_blank(const Korvent& k);

// How a run without a terminal ended, and what it wrote.
struct Outcome {
  int status = -1;  // as waitpid gives it
  std::string out;
  std::string err;
};

// korvent with standard input from /dev/null, both outputs captured, and these environment
// entries (besides PATH and a UTF-8 locale). address_space, when not 0, limits its memory
// (RLIMIT_AS, bytes). args are its arguments. A run that takes longer than ten seconds is
// ended by SIGALRM.
Outcome run_without_terminal(const std::vector<std::string>& env_entries,
                             unsigned long address_space = 0,
                             const std::vector<std::string>& args = {});

// The state letter of a process as /proc shows it (R, S, T, ...), '?' when it is gone.
char process_state(pid_t pid);

// A whole file's bytes ("" when it cannot be read).
std::string read_file(const std::string& path);

// A test that starts korvent on a mail directory of its own and waits for the main screen.
class KorventTest : public ::testing::Test {
 protected:
  explicit KorventTest(const std::vector<std::string>& nodes) : mail(nodes), k(mail.path()) {}
  void SetUp() override {
    ASSERT_TRUE(k.wait_main_screen());
    k.settle();
  }
  // Types keys and waits until the screen is quiet again.
  void type(const std::string& keys) {
    k.send(keys);
    k.settle();
  }

  MailDir mail;
  Korvent k;
};

// The same with one node, Meier at 2:24/1.0: for what does not depend on the node table.
class OneNodeTest : public KorventTest {
 protected:
  OneNodeTest() : KorventTest({"2:24/1.0 Meier"}) {}
};

}  // namespace e2e
