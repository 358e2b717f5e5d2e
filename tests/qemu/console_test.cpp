// korvent where it meets a real kernel: Debian's kernel booted under QEMU (software emulation),
// korvent on the virtual console tty1 (read back through /dev/vcsu1, keys from the emulated PC
// keyboard, so F1 and F10 come as the console sends them) and on the serial line ttyS0, whose
// size is 0x0 (read through libvterm on the far side, which answers korvent's questions as a
// terminal of 100x30 would). A second serial line carries the test's words to the guest's init.
#include <fcntl.h>
#include <gtest/gtest.h>
#include <poll.h>
#include <signal.h>
#include <sys/socket.h>
#include <sys/un.h>
#include <sys/wait.h>
#include <unistd.h>
#include <vterm.h>

#include <chrono>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <functional>
#include <string>
#include <thread>
#include <vector>

namespace {

using Clock = std::chrono::steady_clock;
namespace fs = std::filesystem;

// What the guest needs, or why the test cannot run here.
struct Machine {
  std::string qemu;
  std::string kernel;
  // Empty means the test can run; otherwise SetUp gives this text as the reason for skipping.
  std::string skip;
};

// The order of candidates is the order of preference. Empty names are passed over, and an empty
// result means that none is a regular file.
std::string first_file(const std::vector<std::string>& candidates) {
  for (const std::string& path : candidates) {
    if (!path.empty() && fs::is_regular_file(path)) {
      return path;
    }
  }
  return {};
}

std::string kernel_in(const std::string& dir) {
  std::error_code error;
  // With an error code, a directory that is absent or cannot be opened gives an empty result
  // instead of an exception.
  if (dir.empty() || !fs::is_directory(dir, error)) {
    return {};
  }
  for (const auto& entry : fs::recursive_directory_iterator(dir, error)) {
    // rfind with position 0 tests the prefix alone: "vmlinuz-6" matches, "old-vmlinuz-6" does not.
    // Directory order is unspecified, so where several kernels lie in the tree, which one is
    // returned is not fixed.
    if (entry.path().filename().string().rfind("vmlinuz-", 0) == 0) {
      return entry.path().string();
    }
  }
  return {};
}

Machine find_machine() {
  Machine m;
  m.qemu = first_file({"/usr/bin/qemu-system-x86_64"});
  const char* kernel = std::getenv("KORVENT_QEMU_KERNEL");
  // The environment variable goes before the directory the build names. Set but empty, it counts
  // as no kernel, so /boot is still tried below.
  m.kernel = kernel != nullptr ? kernel : kernel_in(KORVENT_QEMU_KERNEL_DIR);
  if (m.kernel.empty()) {
    m.kernel = kernel_in("/boot");
  }
  if (m.qemu.empty()) {
    m.skip = "qemu-system-x86_64 is not installed (Debian: qemu-system-x86)";
  } else if (m.kernel.empty()) {
    m.skip = "no kernel to boot: tests/qemu/kernel.sh " KORVENT_QEMU_KERNEL_DIR
             " fetches Debian's (scripts/test.sh does)";
  } else if (system("busybox cpio --help >/dev/null 2>&1; test -x /bin/busybox && "
                    "! ldd /bin/busybox >/dev/null 2>&1") != 0) {
    // ldd fails on a static binary, so the negated ldd in the condition holds for a static
    // busybox. The cpio applet is tried in the same command.
    m.skip = "/bin/busybox is not the static one (Debian: busybox-static)";
  }
  return m;
}

// A stream socket QEMU serves one serial line or its monitor on.
int connect_to(const std::string& path) {
  // QEMU makes its sockets some time after the fork, so early attempts are expected to fail and
  // are repeated for up to 20 seconds. The caller owns the descriptor returned; -1 means nobody
  // listened in time.
  auto give_up = Clock::now() + std::chrono::seconds(20);
  while (Clock::now() < give_up) {
    // A new socket for each attempt, since POSIX leaves the state of a socket unspecified after a
    // failed connect.
    int fd = socket(AF_UNIX, SOCK_STREAM, 0);
    sockaddr_un address{};
    address.sun_family = AF_UNIX;
    // The structure starts zeroed and its last byte is left alone, so the path stays terminated.
    std::strncpy(address.sun_path, path.c_str(), sizeof address.sun_path - 1);
    if (connect(fd, reinterpret_cast<sockaddr*>(&address), sizeof address) == 0) {
      return fd;
    }
    close(fd);
    std::this_thread::sleep_for(std::chrono::milliseconds(20));
  }
  return -1;
}

// Reads what has come on fd within ms; empty when nothing did.
std::string read_some(int fd, int ms) {
  pollfd in{fd, POLLIN, 0};
  if (poll(&in, 1, ms) <= 0) {
    return {};
  }
  char bytes[4096];
  ssize_t n = read(fd, bytes, sizeof bytes);
  // End of file and a read error come back empty too, just like silence. Callers cannot tell them
  // apart and rely on their own deadlines.
  return n > 0 ? std::string(bytes, static_cast<std::size_t>(n)) : std::string();
}

void write_all(int fd, const std::string& bytes) {
  // A short write counts as a failure. ASSERT_EQ leaves this function but not its caller, which
  // goes on with the failure recorded.
  ASSERT_EQ(write(fd, bytes.data(), bytes.size()), static_cast<ssize_t>(bytes.size()));
}

// The far side of the serial line: a terminal of 100x30 that answers what korvent asks.
class SerialTerminal {
 public:
  // The descriptor is borrowed: the destructor frees the emulator and leaves closing to
  // Console::TearDown. screen_ belongs to vt_ and goes with it.
  explicit SerialTerminal(int fd) : fd_(fd), vt_(vterm_new(kRows, kCols)) {
    vterm_set_utf8(vt_, 1);
    screen_ = vterm_obtain_screen(vt_);
    vterm_screen_reset(screen_, 1);
  }
  ~SerialTerminal() { vterm_free(vt_); }
  // A copy would free the same VTerm twice.
  SerialTerminal(const SerialTerminal&) = delete;
  SerialTerminal& operator=(const SerialTerminal&) = delete;

  static constexpr int kRows = 30;
  static constexpr int kCols = 100;

  // The emulator advances only in here, so output waits in the socket until someone pumps. The
  // bytes must reach the emulator before answer() runs: after ESC [999;999H the cursor is held at
  // the last cell, and the question that follows is answered with 30;100.
  void pump(int ms) {
    std::string bytes = read_some(fd_, ms);
    if (bytes.empty()) {
      return;
    }
    seen_ += bytes;
    // UTF-8 is not asked for: the C locale, so every byte is one character.
    vterm_input_write(vt_, bytes.data(), bytes.size());
    answer();
  }
  void send(const std::string& keys) { write_all(fd_, keys); }
  std::string text(int row, int col, int width) const {
    std::string out;
    for (int c = col; c < col + width; ++c) {
      VTermScreenCell cell{};
      vterm_screen_get_cell(screen_, VTermPos{row - 1, c - 1}, &cell);
      // A cell nothing was written to holds 0 and reads as a blank. What is not ASCII becomes '#',
      // one char per cell, so the string keeps the width asked for; code_point() gives the real
      // character.
      uint32_t ch = cell.chars[0] == 0 ? U' ' : cell.chars[0];
      out += ch < 0x80 ? static_cast<char>(ch) : '#';
    }
    return out;
  }
  uint32_t code_point(int row, int col) const {
    VTermScreenCell cell{};
    vterm_screen_get_cell(screen_, VTermPos{row - 1, col - 1}, &cell);
    return cell.chars[0];
  }
  bool wait_for(const std::function<bool()>& done, int ms = 20000) {
    auto give_up = Clock::now() + std::chrono::milliseconds(ms);
    // The condition is tested before the clock, so one that came true during the last pump still
    // counts.
    while (!done()) {
      if (Clock::now() > give_up) {
        return false;
      }
      pump(50);
    }
    return true;
  }
  const std::string& seen() const { return seen_; }

 private:
  // Each question once, in the order asked, as it arrives.
  void answer() {
    for (;;) {
      std::size_t at = seen_.find("\x1b[", answered_);
      // At least one byte must follow ESC [ before the sequence can be judged. Until then
      // answered_ stays put, and the next pump looks at the same place again.
      if (at == std::string::npos || at + 3 > seen_.size()) {
        return;
      }
      // The first byte that is no parameter ends the sequence. If a read stops after ESC [6, there
      // is none yet; the n in the next read completes the question, which is then answered once.
      std::size_t end = seen_.find_first_not_of("0123456789;?>$", at + 2);
      if (end == std::string::npos) {
        return;
      }
      std::string question = seen_.substr(at, end + 1 - at);
      // Moved on for sequences that are no question as well, such as colours, which pass without
      // an answer.
      answered_ = end + 1;
      if (question == "\x1b[5n") {
        send("\x1b[0n");
      } else if (question == "\x1b[6n") {
        // libvterm counts rows and columns from 0, the report from 1.
        VTermPos pos;
        vterm_state_get_cursorpos(vterm_obtain_state(vt_), &pos);
        send("\x1b[" + std::to_string(pos.row + 1) + ";" + std::to_string(pos.col + 1) + "R");
      } else if (question == "\x1b[c") {
        send("\x1b[?62;22c");  // a VT220: no keyboard flags, no secondary attributes
      }
    }
  }

  int fd_;
  VTerm* vt_;
  VTermScreen* screen_;
  std::string seen_;
  // Offset in seen_ up to which sequences have been handled. It stays valid because seen_ only
  // grows at its end.
  std::size_t answered_ = 0;
};

// Boots a guest of its own for each test. SetUp builds the mail directory and the initrd, then
// boot() connects the three sockets and waits for the guest's init. The tests start korvent with a
// word through ask(), type through press() or the serial line, and read the result back.
class Console : public ::testing::Test {
 protected:
  void SetUp() override {
    Machine machine = find_machine();
    if (!machine.skip.empty()) {
      // Leaves SetUp and skips the test body, but TearDown still runs, so it has to cope with
      // members at their initial values.
      GTEST_SKIP() << machine.skip;
    }
    // The process id keeps test processes running at the same time out of each other's
    // directories.
    dir_ = fs::path(testing::TempDir()) / ("korvent-qemu-" + std::to_string(getpid()));
    fs::create_directories(dir_ / "mail");
    make_mail(dir_ / "mail");
    std::string initrd = (dir_ / "initrd.gz").string();
    std::string make = "bash " KORVENT_QEMU_DIR "/initramfs.sh '" + initrd + "' " KORVENT_BIN " '" +
                       (dir_ / "mail").string() + "'";
    ASSERT_EQ(system(make.c_str()), 0) << make;
    boot(machine, initrd);
  }

  void TearDown() override {
    // The check matters: kill with -1 would signal every process the user may signal. waitpid then
    // reaps QEMU, so it is gone before its sockets and directory are removed.
    if (qemu_ > 0) {
      kill(qemu_, SIGKILL);
      waitpid(qemu_, nullptr, 0);
    }
    for (int fd : {serial_, control_, monitor_}) {
      if (fd >= 0) {
        close(fd);
      }
    }
    std::error_code ignored;
    fs::remove_all(dir_, ignored);
  }

  static void make_mail(const fs::path& mail) {
    std::string nodes = (mail / "nodes.txt").string();
    // Two nodes that share their first letter, so a test has to type a second one to choose
    // between them. The list is input for the tool that makes DAVRO.ND and is removed afterwards.
    std::ofstream(nodes) << "2:24/1.0 Meier\n2:24/2.0 Mdr\n";
    std::string make = std::string(KORVENT_NODES_BIN) + " make '" + (mail / "DAVRO.ND").string() +
                       "' < '" + nodes + "'";
    ASSERT_EQ(system(make.c_str()), 0);
    fs::remove(nodes);
    for (const char* file : {"KORVENT.ANS", "KORVENT.HLP"}) {
      fs::copy_file(fs::path(KORVENT_DATA_DIR) / file, mail / file);
    }
    // The link program is a script that appends its arguments as one line to the file
    // KORVENT_TEST_RECORD names. The tests look for those arguments in calls().
    std::ofstream(mail / "davlnk.exe") << "#!/bin/sh\necho \"$*\" >> \"$KORVENT_TEST_RECORD\"\n";
    fs::permissions(mail / "davlnk.exe", fs::perms::owner_all | fs::perms::group_read |
                                             fs::perms::group_exec | fs::perms::others_read |
                                             fs::perms::others_exec);
  }

  void boot(const Machine& machine, const std::string& initrd) {
    auto socket_at = [&](const char* name) { return (dir_ / name).string(); };
    // The order of the -serial options numbers the lines: s0 becomes ttyS0, where korvent draws,
    // and s1 becomes ttyS1, the control line. The kernel's console is on ttyS1 so that its
    // messages stay out of korvent's screen. wait=off lets QEMU start before anyone has connected.
    std::vector<std::string> args = {
        machine.qemu, "-accel",
        "tcg",        "-m",
        "256",        "-no-reboot",
        "-display",   "none",
        "-kernel",    machine.kernel,
        "-initrd",    initrd,
        "-append",    "console=ttyS1 quiet loglevel=1 rdinit=/init",
        "-chardev",   "socket,id=s0,path=" + socket_at("s0") + ",server=on,wait=off",
        "-serial",    "chardev:s0",
        "-chardev",   "socket,id=s1,path=" + socket_at("s1") + ",server=on,wait=off",
        "-serial",    "chardev:s1",
        "-monitor",   "unix:" + socket_at("monitor") + ",server=on,wait=off"};
    qemu_ = fork();
    if (qemu_ == 0) {
      // Standard error is left as it is, so QEMU's own complaints show up in the test's output.
      int null = open("/dev/null", O_RDWR);
      dup2(null, 0);
      dup2(null, 1);
      // These pointers lead into the strings of args, which must not change before execv. The
      // array ends with a null pointer, as execv requires.
      std::vector<char*> argv;
      argv.reserve(args.size() + 1);
      for (std::string& arg : args) {
        argv.push_back(arg.data());
      }
      argv.push_back(nullptr);
      execv(argv[0], argv.data());
      // Reached only if execv failed. _exit keeps the child from running the parent's exit
      // handlers or flushing its copied buffers; the parent notices when connect_to gives up.
      _exit(127);
    }
    serial_ = connect_to(socket_at("s0"));
    control_ = connect_to(socket_at("s1"));
    monitor_ = connect_to(socket_at("monitor"));
    ASSERT_GE(serial_, 0);
    ASSERT_GE(control_, 0);
    ASSERT_GE(monitor_, 0);
    // The guest boots meanwhile; its init answers once it reads the control line.
    auto give_up = Clock::now() + std::chrono::seconds(120);
    // Asked about once a second, because a ping sent early in the boot may find no reader. Several
    // pongs may therefore arrive, and a late one can precede the answer to the next word.
    while (ask("ping", "pong", 1).empty()) {
      ASSERT_LT(Clock::now(), give_up) << "the guest never came up";
    }
  }

  // A word to the guest's init, and what it answered up to the line `until`, that line included
  // (empty when it did not come within seconds).
  std::string ask(const std::string& word, const std::string& until, int seconds = 30) {
    write_all(control_, word + "\n");
    std::string answer;
    auto give_up = Clock::now() + std::chrono::seconds(seconds);
    while (Clock::now() < give_up) {
      answer += read_some(control_, 50);
      // The match needs the line feed, so a half-arrived last line does not count. Text before it,
      // such as a late pong, is returned too; what was read after it is dropped.
      if (std::size_t at = answer.find(until + "\n"); at != std::string::npos) {
        return answer.substr(0, at + until.size() + 1);
      }
    }
    return {};
  }

  // What tty1 shows: its rows as UTF-32 code points.
  std::vector<std::u32string> tty1() {
    std::vector<std::u32string> rows;
    std::string dump = ask("dump", "end");
    std::size_t at = 0;
    for (std::size_t end = dump.find('\n'); end != std::string::npos;
         at = end + 1, end = dump.find('\n', at)) {
      std::u32string row;
      // A cell is eight hex digits, with blanks between cells: "00002554" becomes U+2554, the
      // corner ╔.
      for (std::size_t i = at; i + 8 <= end;) {
        while (i < end && dump[i] == ' ') {
          ++i;
        }
        // Skipping blanks may have left fewer than eight characters, which are no cell.
        if (i + 8 > end) {
          break;
        }
        row += static_cast<char32_t>(std::stoul(dump.substr(i, 8), nullptr, 16));
        i += 8;
      }
      // Only lines of 80 cells are screen rows. This drops the closing "end" and a stray "pong",
      // so that index 0 remains the screen's top row.
      if (row.size() == 80) {
        rows.push_back(row);
      }
    }
    return rows;
  }

  // Whether tty1 shows text at row and col (from 1) within seconds.
  bool tty1_shows(int row, int col, const std::u32string& text, int seconds = 20) {
    auto give_up = Clock::now() + std::chrono::seconds(seconds);
    while (Clock::now() < give_up) {
      std::vector<std::u32string> rows = tty1();
      // A dump that did not come gives no rows; the size check turns that into another try instead
      // of a read past the end. Time is checked between dumps, so a slow one can outlast the
      // seconds given.
      if (static_cast<int>(rows.size()) >= row &&
          rows[static_cast<std::size_t>(row - 1)].compare(static_cast<std::size_t>(col - 1),
                                                          text.size(), text) == 0) {
        return true;
      }
      std::this_thread::sleep_for(std::chrono::milliseconds(200));
    }
    return false;
  }

  // Keys as the PC keyboard sends them, through the emulated i8042.
  void press(const std::string& key) { write_all(monitor_, "sendkey " + key + "\n"); }

  bool korvent_ends() {
    auto give_up = Clock::now() + std::chrono::seconds(20);
    // An answer other than "alive no" makes ask() run out its second and return empty, which also
    // paces the loop.
    while (ask("alive", "alive no", 1).empty()) {
      if (Clock::now() > give_up) {
        return false;
      }
    }
    return true;
  }

  std::string calls() { return ask("calls", "end"); }

  fs::path dir_;
  pid_t qemu_ = -1;
  int serial_ = -1;
  int control_ = -1;
  int monitor_ = -1;
};

TEST_F(Console, OnTheVirtualConsoleTheFrameIsLinesWithOrWithoutALocaleAndTheKeysAct) {
  for (const char* locale : {"-", "C.UTF-8"}) {
    SCOPED_TRACE(std::string("LANG ") + locale);
    ask(std::string("tty1 ") + locale, "started");
    ASSERT_TRUE(tty1_shows(3, 4, U"KORVENT 1.0"));
    // tty1_shows has just found row 3, so these rows exist. Indexes count from 0:
    // rows[1].substr(1, 3) is row 2, columns 2 to 4.
    std::vector<std::u32string> rows = tty1();
    EXPECT_EQ(rows[1].substr(1, 3), U"╔══") << "lines, not the DEC set's letters";
    EXPECT_EQ(rows[2].substr(1, 1), U"║");
    EXPECT_EQ(rows[3].substr(1, 1), U"╠");
    // M alone fits both Meier and Mdr; the e settles it.
    press("m");
    press("e");
    ASSERT_TRUE(tty1_shows(5, 39, U"Meier"));
    press("f1");  // the console sends ESC [ [ A
    EXPECT_TRUE(tty1_shows(5, 6, U"╔══")) << "the help window";
    press("esc");
    // "Knoten wählen:" starts in column 5, so column 6 shows "noten" again once the help's frame
    // is gone.
    EXPECT_TRUE(tty1_shows(5, 6, U"noten")) << "closed by Esc alone";
    press("f10");  // ESC [ 2 1 ~
    auto give_up = Clock::now() + std::chrono::seconds(20);
    // The body is empty because calls() itself waits for the guest's answer.
    while (calls().find("/n2:24/1.0") == std::string::npos && Clock::now() < give_up) {
    }
    EXPECT_NE(calls().find("/n2:24/1.0"), std::string::npos) << "F10 ran the link program";
    EXPECT_TRUE(tty1_shows(5, 39, U"Meier"));
    press("esc");
    // The next round starts korvent on the same console, so this one must have ended first.
    EXPECT_TRUE(korvent_ends());
  }
}

TEST_F(Console, OnASerialLineOfNoSizeTheTerminalIsAskedAndTheScreenCentredInIt) {
  // What korvent sends before the first wait_for, its question about the size included, waits in
  // the socket until this terminal reads it.
  SerialTerminal line(serial_);
  ask("serial C", "started");
  // 100x30 answered: the screen 10 columns and 2 rows in.
  ASSERT_TRUE(line.wait_for([&] { return line.text(5, 14, 11) == "KORVENT 1.0"; }))
      << line.seen().substr(0, 400);
  EXPECT_NE(line.seen().find("\x1b[999;999H\x1b[6n"), std::string::npos);
  // The frame's corner, designed for row 2, column 2, moved by 2 rows and 10 columns. The range is
  // Unicode's box drawing block, which the emulator maps the DEC set's letters to.
  uint32_t corner = line.code_point(4, 12);
  EXPECT_TRUE(corner >= 0x2500 && corner <= 0x257F) << "a line, drawn in the DEC set: " << corner;
  line.send("me");
  ASSERT_TRUE(line.wait_for([&] { return line.text(7, 49, 5) == "Meier"; }));
  line.send("\x1bOP");  // F1 as a VT220 sends it
  // Row 5, column 6 of the design, moved the same way. text() shows the frame's corner as '#',
  // while the label's letter n stands there without the help.
  EXPECT_TRUE(line.wait_for([&] { return line.text(7, 16, 1) == "#"; })) << "the help window";
  line.send("\x1b");
  // Waiting for the help to close keeps the lone Esc apart from the F10 sequence below, which
  // starts with the same byte.
  EXPECT_TRUE(line.wait_for([&] { return line.text(7, 16, 1) != "#"; }));
  line.send("\x1b[21~");  // F10
  auto give_up = Clock::now() + std::chrono::seconds(20);
  while (calls().find("/n2:24/1.0") == std::string::npos && Clock::now() < give_up) {
    // Keeps reading while the link program runs, so that korvent's output is taken up and its
    // questions are answered.
    line.pump(50);
  }
  EXPECT_NE(calls().find("/n2:24/1.0"), std::string::npos);
  line.send("\x1b");
  EXPECT_TRUE(korvent_ends());
}

}  // namespace
