#include "harness.h"

#include <fcntl.h>
#include <poll.h>
#include <pty.h>
#include <signal.h>
#include <sys/ioctl.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <sys/syscall.h>
#include <sys/wait.h>
#include <unistd.h>
#include <vterm.h>

#include <algorithm>
#include <cerrno>
#include <chrono>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <stdexcept>
#include <thread>

#include "encoding/utf8.h"

namespace e2e {
namespace {

using Clock = std::chrono::steady_clock;

constexpr int kRows = 25;
constexpr int kCols = 80;

// The words as the zero-ended array of C strings that execve takes; they must outlive it.
std::vector<char*> c_strings(std::vector<std::string>& words) {
  std::vector<char*> pointers;
  pointers.reserve(words.size() + 1);
  for (std::string& word : words) {
    pointers.push_back(word.data());
  }
  pointers.push_back(nullptr);
  return pointers;
}

winsize window(int rows, int cols) {
  winsize size{};
  size.ws_row = static_cast<unsigned short>(rows);
  size.ws_col = static_cast<unsigned short>(cols);
  return size;
}

void spit(const std::string& path, const std::string& bytes) {
  std::ofstream out(path, std::ios::binary | std::ios::trunc);
  out << bytes;
}

// The link program of every test: it records its path, its arguments and the terminal mode.
const char* kRecorder = R"(#!/bin/sh
if stty -a 2>/dev/null | grep -q -- '-icanon'; then mode=key; else mode=line; fi
{
  printf 'mode=%s\n' "$mode"
  printf '%s\n' "$0"
  for a in "$@"; do printf '%s\n' "$a"; done
  printf -- '--end\n'
} >> "$KORVENT_TEST_RECORD"
)";

int bell_callback(void* user) {
  ++*static_cast<int*>(user);
  return 1;
}

int ms_since(Clock::time_point start) {
  return static_cast<int>(
      std::chrono::duration_cast<std::chrono::milliseconds>(Clock::now() - start).count());
}

// korvent-nodes make OUT < LIST, started without a shell: the paths may hold any character.
void make_node_file(const std::string& list, const std::string& out) {
  pid_t child = fork();
  if (child == 0) {
    int in = open(list.c_str(), O_RDONLY);
    dup2(in, 0);
    execl(KORVENT_NODES_BIN, KORVENT_NODES_BIN, "make", out.c_str(), static_cast<char*>(nullptr));
    _exit(127);
  }
  int status = 0;
  waitpid(child, &status, 0);
  if (!WIFEXITED(status) || WEXITSTATUS(status) != 0) {
    throw std::runtime_error("korvent-nodes make failed for " + list);
  }
}

volatile sig_atomic_t resume_requested = 0;

void on_resume_request(int /*sig*/) { resume_requested = 1; }

// The child side: a small job-control shell that owns the terminal session and runs korvent
// in its own foreground process group, as an interactive shell would. So Ctrl-Z really stops
// korvent, the shell takes the terminal back, and SIGUSR1 plays the shell's `fg`.
[[noreturn]] void run_job_control_shell(std::vector<char*> argv, int slave, int pid_pipe,
                                        char** envp, bool background) {
  setsid();
  ioctl(slave, TIOCSCTTY, 0);
  signal(SIGTTOU, SIG_IGN);
  signal(SIGHUP, SIG_IGN);
  termios line_mode{};
  tcgetattr(slave, &line_mode);
  if (background) {
    termios editing = line_mode;
    editing.c_lflag &= ~static_cast<tcflag_t>(ICANON | ECHO);
    editing.c_iflag &= ~static_cast<tcflag_t>(ICRNL);
    tcsetattr(slave, TCSANOW, &editing);
  }
  pid_t korvent = fork();
  if (korvent == 0) {
    setpgid(0, 0);
    if (!background) {
      tcsetpgrp(slave, getpid());
    }
    signal(SIGTTOU, SIG_DFL);
    signal(SIGHUP, SIG_DFL);
    dup2(slave, 0);
    dup2(slave, 1);
    dup2(slave, 2);
    close(slave);
    execve(argv[0], argv.data(), envp);
    _exit(127);
  }
  setpgid(korvent, korvent);
  if (!background) {
    tcsetpgrp(slave, korvent);
  }
  if (::write(pid_pipe, &korvent, sizeof korvent) != sizeof korvent) {
    _exit(126);
  }
  struct sigaction resume {};
  resume.sa_handler = on_resume_request;
  sigemptyset(&resume.sa_mask);
  sigaction(SIGUSR1, &resume, nullptr);
  // Polling, so that a resume request can never slip in just before a blocking wait. A resume
  // waits until the shell has seen the stop it answers: seen later, that stop's report would
  // take the terminal from the job it had just given it to.
  bool job_stopped = false;
  for (;;) {
    int status = 0;
    pid_t changed = waitpid(korvent, &status, WUNTRACED | WNOHANG);
    if (changed > 0 && WIFSTOPPED(status)) {
      tcsetpgrp(slave, getpgrp());
      job_stopped = true;
    } else if (changed > 0 && WIFEXITED(status)) {
      _exit(WEXITSTATUS(status));
    } else if (changed > 0 && WIFSIGNALED(status)) {
      signal(WTERMSIG(status), SIG_DFL);
      raise(WTERMSIG(status));
      _exit(128 + WTERMSIG(status));
    }
    if (resume_requested != 0 && job_stopped) {
      resume_requested = 0;
      job_stopped = false;
      if (background) {
        tcsetattr(slave, TCSANOW, &line_mode);
      }
      tcsetpgrp(slave, korvent);
      kill(-korvent, SIGCONT);
    }
    if (changed <= 0) {
      usleep(2000);
    }
  }
}

// How many bytes at the end of bytes begin a UTF-8 character whose rest has not come yet.
std::size_t cut_character(const std::string& bytes) {
  for (std::size_t back = 1; back <= std::min<std::size_t>(3, bytes.size()); ++back) {
    auto byte = static_cast<unsigned char>(bytes[bytes.size() - back]);
    if ((byte & 0xC0) == 0x80) {
      continue;  // a continuation byte: its lead is further back
    }
    std::size_t length = byte >= 0xF0 ? 4 : byte >= 0xE0 ? 3 : byte >= 0xC0 ? 2 : 1;
    return length > back ? back : 0;
  }
  return 0;
}

}  // namespace

MailDir::MailDir(const std::vector<std::string>& nodes, const std::string& dir_suffix) {
  char pattern[] = "/tmp/korvent-e2e-XXXXXX";
  const char* base = mkdtemp(pattern);
  if (base == nullptr) {
    throw std::runtime_error("mkdtemp failed");
  }
  path_ = std::string(base) + dir_suffix;
  if (!dir_suffix.empty() && mkdir(path_.c_str(), 0755) != 0) {
    throw std::runtime_error("mkdir failed: " + path_);
  }
  std::string list;
  for (const std::string& line : nodes) {
    list += line + "\n";
  }
  write("nodes.txt", list);
  make_node_file(file("nodes.txt"), file("DAVRO.ND"));
  write("KORVENT.ANS", read_file(std::string(KORVENT_DATA_DIR) + "/KORVENT.ANS"));
  write("KORVENT.HLP", read_file(std::string(KORVENT_DATA_DIR) + "/KORVENT.HLP"));
  write("davlnk.exe", kRecorder);
  chmod(file("davlnk.exe").c_str(), 0755);
}

MailDir::~MailDir() {
  std::error_code ignored;  // a leftover temporary folder is harmless
  std::filesystem::remove_all(path_.substr(0, std::strlen("/tmp/korvent-e2e-XXXXXX")), ignored);
}

void MailDir::write(const std::string& name, const std::string& bytes) const {
  spit(file(name), bytes);
}

std::string MailDir::read(const std::string& name) const { return read_file(file(name)); }

std::vector<std::vector<std::string>> MailDir::calls() const {
  std::vector<std::vector<std::string>> runs;
  std::istringstream in(read("calls.txt"));
  std::vector<std::string> current;
  for (std::string line; std::getline(in, line);) {
    if (line.rfind("mode=", 0) == 0) {
      continue;
    }
    if (line == "--end") {
      runs.push_back(current);
      current.clear();
    } else {
      current.push_back(line);
    }
  }
  return runs;
}

std::vector<std::string> MailDir::modes() const {
  std::vector<std::string> modes;
  std::istringstream in(read("calls.txt"));
  for (std::string line; std::getline(in, line);) {
    if (line.rfind("mode=", 0) == 0) {
      modes.push_back(line.substr(5));
    }
  }
  return modes;
}

std::string click(int col, int row) {
  return "\x1b[<0;" + std::to_string(col) + ";" + std::to_string(row) + "M";
}
std::string seven_nodes_name(std::size_t press) {
  const std::string& node = kSevenNodes[press % kSevenNodes.size()];
  return node.substr(node.find(' ') + 1);
}

std::string wheel_up(int col, int row) {
  return "\x1b[<64;" + std::to_string(col) + ";" + std::to_string(row) + "M";
}
std::string wheel_down(int col, int row) {
  return "\x1b[<65;" + std::to_string(col) + ";" + std::to_string(row) + "M";
}

Korvent::Korvent(const Options& options)
    : rows_(options.rows),
      cols_(options.cols),
      esc_wait_ms_(options.esc_wait_ms),
      answers_(options.answers),
      answer_delay_ms_(options.answer_delay_ms),
      watchable_(options.wrapper.empty()),
      status_reports_(options.status_reports) {
  winsize size = options.line_says_size ? window(rows_, cols_) : winsize{};
  if (openpty(&master_, &slave_, nullptr, nullptr, &size) != 0) {
    throw std::runtime_error("openpty failed");
  }
  if (options.line_mode) {
    termios line_mode{};
    tcgetattr(slave_, &line_mode);
    options.line_mode(line_mode);
    tcsetattr(slave_, TCSANOW, &line_mode);
  }
  tcgetattr(slave_, &start_attributes_);

  std::string locale = !options.locale.empty() ? options.locale : options.utf8 ? "C.UTF-8" : "C";
  std::vector<std::string> env = {"PATH=/usr/bin:/bin", "TERM=xterm", "LC_ALL=" + locale,
                                  "ESCDELAY=" + std::to_string(esc_wait_ms_)};
  if (!options.locale_path.empty()) {
    env.push_back("LOCPATH=" + options.locale_path);
  }
  if (!options.unset_davro) {
    env.push_back("DAVRO=" + options.davro);
    env.push_back("KORVENT_TEST_RECORD=" + options.davro + "/calls.txt");
  }
  for (const std::string& entry : options.extra_env) {  // an entry of the same name replaced
    std::string name = entry.substr(0, entry.find('=') + 1);
    auto same = std::find_if(env.begin(), env.end(),
                             [&name](const std::string& e) { return e.rfind(name, 0) == 0; });
    if (same != env.end()) {
      *same = entry;
    } else {
      env.push_back(entry);
    }
  }
  std::vector<char*> envp = c_strings(env);

  int pid_pipe[2];
  if (pipe(pid_pipe) != 0) {
    throw std::runtime_error("pipe failed");
  }
  pid_ = fork();
  if (pid_ == 0) {
    close(master_);
    std::vector<std::string> command = options.wrapper;
    command.push_back(options.program);
    command.insert(command.end(), options.args.begin(), options.args.end());
    run_job_control_shell(c_strings(command), slave_, pid_pipe[1], envp.data(), options.background);
  }
  close(pid_pipe[1]);
  if (::read(pid_pipe[0], &korvent_pid_, sizeof korvent_pid_) != sizeof korvent_pid_) {
    throw std::runtime_error("korvent did not start");
  }
  close(pid_pipe[0]);

  vt_ = vterm_new(std::max(rows_, 1), std::max(cols_, 1));
  vterm_set_utf8(vt_, options.utf8 ? 1 : 0);
  utf8_ = options.utf8;
  screen_ = vterm_obtain_screen(vt_);
  static VTermScreenCallbacks callbacks{};
  callbacks.bell = bell_callback;
  vterm_screen_set_callbacks(screen_, &callbacks, &bells_);
  vterm_screen_reset(screen_, 1);
}

Korvent::~Korvent() {
  if (pid_ > 0 && !exited_) {
    kill(korvent_pid_, SIGKILL);
    kill(pid_, SIGKILL);
    waitpid(pid_, nullptr, 0);
  }
  if (master_ >= 0) {
    close(master_);
  }
  if (slave_ >= 0) {
    close(slave_);
  }
  vterm_free(vt_);
}

void Korvent::send(std::string_view bytes) {
  // In small pieces, reading korvent's output whenever it has some: a korvent that answers a
  // long input with output of its own never waits for a harness that waits for it.
  constexpr std::size_t kPiece = 256;
  while (!bytes.empty() && master_ >= 0) {
    pollfd fd{master_, POLLOUT | POLLIN, 0};
    if (poll(&fd, 1, 1000) < 0 && errno != EINTR) {
      return;
    }
    if ((fd.revents & POLLIN) != 0) {
      read_output(0);
    }
    if ((fd.revents & POLLOUT) == 0) {
      continue;
    }
    ssize_t n = ::write(master_, bytes.data(), std::min(bytes.size(), kPiece));
    if (n < 0 && errno == EINTR) {
      continue;
    }
    if (n <= 0) {
      return;
    }
    bytes.remove_prefix(static_cast<std::size_t>(n));
  }
}

void Korvent::send_unread(std::string_view bytes) {
  while (!bytes.empty()) {
    ssize_t n = ::write(master_, bytes.data(), bytes.size());
    if (n < 0 && errno == EINTR) {
      continue;
    }
    if (n <= 0) {
      return;
    }
    bytes.remove_prefix(static_cast<std::size_t>(n));
  }
}

bool Korvent::blocked_writing() const {
  // /proc's syscall file names the call a sleeping process is in, then its arguments.
  std::string call = read_file("/proc/" + std::to_string(korvent_pid_) + "/syscall");
  return process_state(korvent_pid_) == 'S' && call.rfind(std::to_string(SYS_write) + " ", 0) == 0;
}

void Korvent::resize(int rows, int cols) {
  pump(0);  // what was drawn for the old size goes to the old screen
  rows_ = rows;
  cols_ = cols;
  vterm_set_size(vt_, std::max(rows, 1), std::max(cols, 1));
  winsize size = window(rows, cols);
  ioctl(master_, TIOCSWINSZ, &size);  // the kernel tells korvent with SIGWINCH
}

void Korvent::esc() {
  send("\x1b");
  // Decided once korvent waits for the next key without a time limit (or has ended): after the
  // Esc wait, after the longer one while the terminal's answers are on their way, or, where the
  // keyboard protocol is spoken and a bare ESC only starts a sequence, once that sequence is
  // given up. A wait with a time limit is the Esc still undecided, so silence stands in only
  // where korvent cannot be seen: four Esc waits of it.
  wait_for_rest(esc_wait_ms_ * 4, 3000, false);
}

void Korvent::answer(const std::string& bytes) {
  due_answers_.emplace_back(Clock::now() + std::chrono::milliseconds(answer_delay_ms_), bytes);
}

void Korvent::pump(int timeout_ms) {
  while (!holding_answers_ && !due_answers_.empty() && due_answers_.front().first <= Clock::now() &&
         master_ >= 0) {
    std::string bytes = due_answers_.front().second;
    due_answers_.erase(due_answers_.begin());
    send(bytes);
  }
  if (!holding_answers_ && !due_answers_.empty()) {
    auto due = std::chrono::duration_cast<std::chrono::milliseconds>(due_answers_.front().first -
                                                                     Clock::now());
    timeout_ms = std::min(timeout_ms, static_cast<int>(std::max<long>(0, due.count())));
  }
  read_output(timeout_ms);
}

void Korvent::read_output(int timeout_ms) {
  if (master_ < 0) {
    std::this_thread::sleep_for(std::chrono::milliseconds(timeout_ms));
    return;
  }
  pollfd fd{master_, POLLIN, 0};
  if (poll(&fd, 1, timeout_ms) <= 0) {
    return;
  }
  char bytes[4096];
  ssize_t n = ::read(master_, bytes, sizeof bytes);
  if (n > 0) {
    output_.append(bytes, static_cast<std::size_t>(n));
    // libvterm takes a character cut between two writes for two bad ones, where a terminal
    // waits for the rest: the emulator gets whole characters only.
    unfed_.append(bytes, static_cast<std::size_t>(n));
    std::size_t whole = utf8_ ? unfed_.size() - cut_character(unfed_) : unfed_.size();
    vterm_input_write(vt_, unfed_.data(), whole);
    unfed_.erase(0, whole);
    follow_modes();
  } else {
    std::this_thread::sleep_for(std::chrono::milliseconds(timeout_ms));
  }
}

void Korvent::follow_modes() {
  while (true) {
    std::size_t esc = output_.find("\x1b[", followed_);
    if (esc == std::string::npos) {
      followed_ = output_.size();
      return;
    }
    std::size_t end = output_.find_first_not_of("0123456789;:?<>=", esc + 2);
    if (end == std::string::npos) {
      followed_ = esc;  // the rest of it comes with the next read
      return;
    }
    std::string params = output_.substr(esc + 2, end - esc - 2);
    char final = output_[end];
    if (final == '$' && end + 1 >= output_.size()) {
      followed_ = esc;  // the mode request's final byte comes with the next read
      return;
    }
    followed_ = end + 1;
    char marker = params.empty() ? '\0' : params[0];
    using Answers = Options::Answers;
    if (final == 'u' && marker == '?' && answers_ == Answers::Protocol) {
      answer("\x1b[?" + std::to_string(keyboard_flags()) + "u");
    } else if (final == 'c' && params == ">") {
      switch (answers_) {
        case Answers::Legacy: answer("\x1b[>41;379;0c"); break;
        case Answers::Protocol: answer("\x1b[>1;4000;29c"); break;
        case Answers::Screen: answer("\x1b[>83;40900;0c"); break;
        case Answers::None: break;
      }
    } else if (final == '$' && output_[end + 1] == 'p') {
      followed_ = end + 2;
      if (answers_ == Answers::Legacy || answers_ == Answers::Protocol) {
        answer("\x1b[" + params + ";2$y");  // known and reset
      }
    } else if (final == 'u' && marker == '>') {
      keyboard_stack_.push_back(std::atoi(params.c_str() + 1));
    } else if (final == 'u' && marker == '<') {
      int count = params.size() > 1 ? std::atoi(params.c_str() + 1) : 1;
      for (; count > 0 && !keyboard_stack_.empty(); --count) {
        keyboard_stack_.pop_back();
      }
    } else if (final == 'n' && params == "5" && answers_ != Answers::None && status_reports_) {
      answer("\x1b[0n");  // the status report: everything before it is taken
    } else if (final == 'n' && params == "6" && answers_ != Answers::None) {
      answer("\x1b[" + std::to_string(cursor_row()) + ";" + std::to_string(cursor_col()) + "R");
    } else if (final == 'c' && params.empty() && answers_ != Answers::None) {
      answer(answers_ == Answers::Screen ? "\x1b[?1;2c" : "\x1b[?62;22c");
    } else if ((final == 'h' || final == 'l') && marker == '?') {
      bool on = final == 'h';
      switch (std::atoi(params.c_str() + 1)) {
        case 1000: mouse_ = on; break;
        case 1006: sgr_mouse_ = on; break;
        case 2004: paste_ = on; break;
        default: break;
      }
    }
  }
}

void Korvent::settle(int quiet_ms, int max_ms) { wait_for_rest(quiet_ms, max_ms, true); }

void Korvent::wait_for_rest(int quiet_ms, int max_ms, bool quiet_while_waiting) {
  auto start = Clock::now();
  std::size_t seen = output_.size();
  auto quiet_since = Clock::now();
  while (ms_since(start) < max_ms) {
    pump(2);
    if (output_.size() != seen) {
      seen = output_.size();
      quiet_since = Clock::now();
    }
    // Silence never counts while korvent is busy: a korvent that has not been given the CPU yet
    // (a loaded machine, the sanitizers) is quiet too.
    Activity now = activity();
    bool silence_counts =
        now == Activity::Unseen || (quiet_while_waiting && now == Activity::Waiting);
    if (now == Activity::Resting || (silence_counts && ms_since(quiet_since) >= quiet_ms)) {
      return;
    }
  }
}

// Read from the kernel's view of the process, in an order that leaves no gap. Input first: once
// korvent has read every byte sent (only this thread sends), any wait for input seen after that
// is one it entered after reading them, never the one they woke it from. Then no signal may be
// pending, as one would wake it; then it must sleep in its wait for input; last, the terminal must
// hold nothing it wrote that the harness has not read. At rest, the wait has no time limit (a
// limit means the decoder still has something to decide). Polling an end of a pseudo terminal
// first moves whatever is still in the kernel's buffers on to it.
Korvent::Activity Korvent::activity() {
  if (!watchable_ || master_ < 0) {
    return Activity::Unseen;
  }
  if (unread(slave_)) {
    return Activity::Busy;
  }
  std::string proc = "/proc/" + std::to_string(korvent_pid_);
  std::string status = read_file(proc + "/status");
  auto field = [&](const std::string& name) {
    std::size_t at = status.find("\n" + name + ":");
    return at == std::string::npos ? std::string()
                                   : status.substr(at + name.size() + 2, status.find('\n', at + 1) -
                                                                             at - name.size() - 2);
  };
  std::string state = field("State");
  std::size_t letter = state.find_first_not_of("\t ");
  if (status.empty() || (letter != std::string::npos && std::strchr("ZTtX", state[letter]))) {
    // Ended or stopped: it writes nothing more.
    return unread(master_) ? Activity::Busy : Activity::Resting;
  }
  if (letter != std::string::npos && std::strchr("RD", state[letter])) {
    return Activity::Busy;  // woken, perhaps in its wait still, but about to act
  }
  for (const char* pending : {"SigPnd", "ShdPnd"}) {
    if (field(pending).find_first_not_of("0\t ") != std::string::npos) {
      return Activity::Busy;
    }
  }
  std::istringstream call(read_file(proc + "/syscall"));
  long number = -1;
  std::string fds;
  std::string count;
  std::string timeout;
  if (!(call >> number >> fds >> count >> timeout)) {
    watchable_ = !call.str().empty();  // unreadable here: only silence tells
    return watchable_ ? Activity::Busy : Activity::Unseen;
  }
  if (number != SYS_ppoll) {
    return Activity::Elsewhere;  // for the link program, say: not for input
  }
  if (unread(master_)) {
    return Activity::Busy;
  }
  return timeout == "0x0" ? Activity::Resting : Activity::Waiting;
}

bool Korvent::unread(int end) {
  pollfd fd{end, POLLIN, 0};
  return poll(&fd, 1, 0) > 0;
}

bool Korvent::wait_for(const std::function<bool()>& pred, int timeout_ms) {
  auto start = Clock::now();
  while (!pred()) {
    if (ms_since(start) > timeout_ms) {
      return false;
    }
    pump(10);
  }
  return true;
}

bool Korvent::wait_text(int row, int col, std::string_view text, int timeout_ms) {
  // Widths are counted in cells; text may hold UTF-8.
  int width = 0;
  for (unsigned char c : text) {
    width += (c & 0xC0) != 0x80 ? 1 : 0;
  }
  return wait_for([&] { return text_at(row, col, width) == text; }, timeout_ms);
}

Cell Korvent::cell(int col, int row) const {
  VTermScreenCell raw{};
  vterm_screen_get_cell(screen_, VTermPos{row - 1, col - 1}, &raw);
  Cell cell;
  for (int i = 0; i < VTERM_MAX_CHARS_PER_CELL && raw.chars[i] != 0; ++i) {
    utf8::append(cell.text, raw.chars[i]);
  }
  if (cell.text.empty()) {
    cell.text = " ";
  }
  cell.fg = VTERM_COLOR_IS_INDEXED(&raw.fg) && !VTERM_COLOR_IS_DEFAULT_FG(&raw.fg)
                ? raw.fg.indexed.idx
                : -1;
  cell.bg = VTERM_COLOR_IS_INDEXED(&raw.bg) && !VTERM_COLOR_IS_DEFAULT_BG(&raw.bg)
                ? raw.bg.indexed.idx
                : -1;
  if (cell.fg >= 8 && cell.fg < 16) {
    cell.fg -= 8;
    cell.bright = true;
  }
  cell.bold = raw.attrs.bold != 0;
  cell.reverse = raw.attrs.reverse != 0;
  cell.underline = raw.attrs.underline != 0;
  return cell;
}

std::string Korvent::text_at(int row, int col, int width) const {
  std::string text;
  for (int x = col; x < col + width && x <= cols_; ++x) {
    text += cell(x, row).text;
  }
  return text;
}

std::string Korvent::row_text(int row) const { return text_at(row, 1, kCols); }

int Korvent::cursor_col() const {
  VTermPos pos{};
  vterm_state_get_cursorpos(vterm_obtain_state(vt_), &pos);
  return pos.col + 1;
}

int Korvent::cursor_row() const {
  VTermPos pos{};
  vterm_state_get_cursorpos(vterm_obtain_state(vt_), &pos);
  return pos.row + 1;
}

bool Korvent::running() {
  if (exited_) {
    return false;
  }
  int status = 0;
  if (waitpid(pid_, &status, WNOHANG) == pid_) {
    exited_ = true;
    status_ = status;
    return false;
  }
  return true;
}

int Korvent::wait_exit(int timeout_ms) {
  auto start = Clock::now();
  while (running()) {
    if (ms_since(start) > timeout_ms) {
      return -1;
    }
    pump(5);
  }
  // Whatever the program wrote last is still in the pty.
  for (int i = 0; i < 5; ++i) {
    pump(5);
  }
  return status_;
}

termios Korvent::attributes_now() const {
  termios now{};
  tcgetattr(slave_, &now);
  return now;
}

char process_state(pid_t pid) {
  std::string stat = read_file("/proc/" + std::to_string(pid) + "/stat");
  std::size_t paren = stat.rfind(')');
  return paren != std::string::npos && paren + 2 < stat.size() ? stat[paren + 2] : '?';
}

bool Korvent::stopped() const {
  // Stopped, and the shell has taken the terminal back: a window change now goes to the shell.
  return process_state(korvent_pid_) == 'T' && tcgetpgrp(master_) != korvent_pid_;
}

void Korvent::resume() { kill(pid_, SIGUSR1); }

void Korvent::clear_emulator() { vterm_input_write(vt_, "\x1b[2J", 4); }

std::string Korvent::left_for_shell() {
  while (!due_answers_.empty()) {
    pump(10);  // whatever the terminal still had to say arrives first
  }
  send("\r");
  std::string line;
  pollfd ready{slave_, POLLIN, 0};
  if (poll(&ready, 1, 2000) > 0) {  // line mode: readable once the whole line is there
    char bytes[512];
    ssize_t n = ::read(slave_, bytes, sizeof bytes);
    line.assign(bytes, n > 0 ? static_cast<std::size_t>(n) : 0);
  }
  return line;
}

void Korvent::hang_up() {
  close(master_);
  close(slave_);
  master_ = -1;
  slave_ = -1;
}

std::string Korvent::svg() const {
  // The VGA palette; bold or the bright form shows the bright half, as on the console.
  static const char* normal[] = {"#000000", "#aa0000", "#00aa00", "#aa5500",
                                 "#0000aa", "#aa00aa", "#00aaaa", "#aaaaaa"};
  static const char* bright[] = {"#555555", "#ff5555", "#55ff55", "#ffff55",
                                 "#5555ff", "#ff55ff", "#55ffff", "#ffffff"};
  constexpr int kW = 9;
  constexpr int kH = 18;
  auto background = [&](const Cell& c) { return c.bg >= 0 && c.bg < 8 ? normal[c.bg] : "#000000"; };
  auto foreground = [&](const Cell& c) {
    return c.fg >= 0 && c.fg < 8 ? (c.bold || c.bright ? bright[c.fg] : normal[c.fg]) : "#aaaaaa";
  };
  auto escaped = [](const std::string& text) {
    return text == "&" ? std::string("&amp;") : text == "<" ? std::string("&lt;") : text;
  };
  std::ostringstream svg;
  svg << "<svg xmlns=\"http://www.w3.org/2000/svg\" width=\"" << kCols * kW << "\" height=\""
      << kRows * kH << "\" font-family=\"DejaVu Sans Mono, monospace\" font-size=\"15\">\n";
  for (int row = 1; row <= kRows; ++row) {
    int y = (row - 1) * kH;
    // One rectangle per run of equal background, one text per run of equal foreground; each
    // character keeps its own x, so the grid holds whatever the font.
    for (int col = 1; col <= kCols;) {
      const char* bg = background(cell(col, row));
      int end = col;
      while (end <= kCols && std::strcmp(background(cell(end, row)), bg) == 0) {
        ++end;
      }
      svg << "<rect x=\"" << (col - 1) * kW << "\" y=\"" << y << "\" width=\"" << (end - col) * kW
          << "\" height=\"" << kH << "\" fill=\"" << bg << "\"/>\n";
      col = end;
    }
    for (int col = 1; col <= kCols;) {
      Cell first = cell(col, row);
      if (first.text == " ") {
        ++col;
        continue;
      }
      const char* fg = foreground(first);
      std::string xs;
      std::string text;
      for (; col <= kCols; ++col) {
        Cell c = cell(col, row);
        if (c.text == " " || std::strcmp(foreground(c), fg) != 0) {
          break;
        }
        xs += std::to_string((col - 1) * kW) + " ";
        text += escaped(c.text);
      }
      xs.pop_back();
      svg << "<text x=\"" << xs << "\" y=\"" << y + 14 << "\" fill=\"" << fg << "\">" << text
          << "</text>\n";
    }
  }
  svg << "</svg>\n";
  return svg.str();
}

void expect_top_left_blank(const Korvent& k) {
  Cell corner = k.cell(1, 1);
  EXPECT_EQ(corner.text, " ");
  EXPECT_EQ(corner.fg, kWhite);
  EXPECT_EQ(corner.bg, kBlack);
  EXPECT_TRUE(corner.bold);
  EXPECT_TRUE(corner.bright);
}

Outcome run_without_terminal(const std::vector<std::string>& env_entries,
                             unsigned long address_space, const std::vector<std::string>& args) {
  std::string out_path = "/tmp/korvent-startup-out-" + std::to_string(getpid());
  std::string err_path = "/tmp/korvent-startup-err-" + std::to_string(getpid());
  // The first of two equal names counts: an entry of the test's own overrides the locale.
  std::vector<std::string> env = env_entries;
  env.insert(env.end(), {"PATH=/usr/bin:/bin", "LC_ALL=C.UTF-8"});
  std::vector<char*> envp = c_strings(env);
  std::vector<std::string> words = {KORVENT_BIN};
  words.insert(words.end(), args.begin(), args.end());
  std::vector<char*> argv = c_strings(words);
  pid_t child = fork();
  if (child == 0) {
    int in = open("/dev/null", O_RDONLY);
    int out = open(out_path.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0600);
    int err = open(err_path.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0600);
    dup2(in, 0);
    dup2(out, 1);
    dup2(err, 2);
    if (address_space != 0) {
      rlimit limit{address_space, address_space};
      setrlimit(RLIMIT_AS, &limit);
    }
    alarm(10);  // a korvent that hangs fails its test instead of the whole run
    execve(KORVENT_BIN, argv.data(), envp.data());
    _exit(127);
  }
  Outcome run;
  waitpid(child, &run.status, 0);
  run.out = read_file(out_path);
  run.err = read_file(err_path);
  unlink(out_path.c_str());
  unlink(err_path.c_str());
  return run;
}

std::string read_file(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  std::stringstream buffer;
  buffer << in.rdbuf();
  return buffer.str();
}

bool same_attributes(const termios& a, const termios& b) {
  return a.c_iflag == b.c_iflag && a.c_oflag == b.c_oflag && a.c_cflag == b.c_cflag &&
         a.c_lflag == b.c_lflag && std::memcmp(a.c_cc, b.c_cc, sizeof a.c_cc) == 0;
}

}  // namespace e2e
