#include "console/internal/launch.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <climits>
#include <csignal>
#include <ctime>
#include <string>

#include "console/internal/signals.h"
#include "console/internal/terminal.h"
#include "console/internal/terminal_safe.h"

namespace {

// Where the program is started from: its path, or, where that is too long for the kernel to
// take whole (PATH_MAX), its directory opened component by component and its name in it.
struct Where {
  const char* path;
  int dir = -1;  // open, and left open across the exec: a script's interpreter reads it there
  const char* name = nullptr;
};

// The directory of a path too long to be taken whole, walked component by component; -1 with
// errno set.
int open_long_directory(const std::string& dir) {
  int fd = open(dir[0] == '/' ? "/" : ".", O_PATH | O_DIRECTORY | O_CLOEXEC);
  for (std::size_t at = 0; fd >= 0 && at < dir.size();) {
    std::size_t end = std::min(dir.find('/', at), dir.size());
    std::string part = dir.substr(at, end - at);
    at = end + 1;
    if (!part.empty()) {
      int next = openat(fd, part.c_str(), O_PATH | O_DIRECTORY | (at < dir.size() ? O_CLOEXEC : 0));
      int error = errno;
      close(fd);
      errno = error;
      fd = next;
    }
  }
  return fd;
}

void start(const Where& where, char* const* argv) {
  if (where.dir >= 0) {
    execveat(where.dir, where.name, argv, environ, 0);
  } else {
    execv(where.path, argv);
  }
}

// In the child, after fork: only async-signal-safe calls. Never returns. As a job of its own it
// takes the terminal's foreground before it runs, so that its first read is not stopped.
[[noreturn]] void exec_child(const Where& where, char* const* argv, char* const* sh_argv,
                             int report, bool own_group) {
  if (own_group) {
    setpgid(0, 0);
    terminal_safe::set_foreground(getpid());
  }
  std::signal(SIGINT, SIG_DFL);
  std::signal(SIGQUIT, SIG_DFL);
  sigset_t none;
  sigemptyset(&none);
  sigprocmask(SIG_SETMASK, &none, nullptr);
  start(where, argv);
  int error = errno;
  if (error == ENOEXEC) {
    execv("/bin/sh", sh_argv);
    error = errno;
  }
  struct stat info {};
  bool directory =
      where.dir >= 0 ? fstatat(where.dir, where.name, &info, 0) == 0 : stat(where.path, &info) == 0;
  if (error == EACCES && directory && S_ISDIR(info.st_mode)) {
    error = EISDIR;
  }
  (void)!write(report, &error, sizeof error);
  _exit(127);
}

// Waits for the child's end; false when it has not ended a grace period after korvent, being
// ended, passed the signal on to its job (or was reaped elsewhere): the job is then killed, as
// whatever ends korvent ends it.
bool wait_for(pid_t child, int& status, const Terminal::Loan& loan, bool own_group) {
  while (loan.korvent_ending() == 0) {
    pid_t got = waitpid(child, &status, own_group ? WUNTRACED : 0);
    if (got == child && WIFSTOPPED(status)) {
      loan.stop_with_job();
      continue;
    }
    if (got == child) {
      return true;
    }
    if (errno != EINTR) {
      return false;
    }
  }
  // Being ended: the handler passed the end on to the job. Whatever of it outlives the program
  // (a process that ignores a hang-up) is ended too, and the program past its grace.
  timespec tick{0, 10'000'000L};
  for (int waited = 0; waited < kLinkProgramGraceMs; waited += 10) {
    pid_t got = waitpid(child, &status, WNOHANG);
    if (got == child) {
      if (own_group) {
        kill(-child, SIGTERM);
      }
      return true;
    }
    if (got < 0 && errno != EINTR) {
      return false;
    }
    nanosleep(&tick, nullptr);
  }
  kill(own_group ? -child : child, SIGKILL);
  return false;
}

// Starts the program and waits for its end. A failed exec reports its errno through a pipe
// that a successful one closes. Returns with the ending signals held back (added to the mask),
// so that the run can be recorded before one of them ends korvent.
RunOutcome start_and_wait(const Where& program, char* const* argv, char* const* sh_argv,
                          Terminal::Loan& loan) {
  // An ending signal waits until the child's pid is known, so that it can be passed on.
  sigset_t ending = ending_signals();
  sigset_t before;
  sigprocmask(SIG_BLOCK, &ending, &before);
  int report[2] = {-1, -1};
  if (pipe2(report, O_CLOEXEC) != 0) {
    return {RunOutcome::Kind::NotStarted, errno, {}};
  }
  bool own_group = loan.job_control();
  pid_t child = fork();
  if (child == 0) {
    close(report[0]);
    exec_child(program, argv, sh_argv, report[1], own_group);
  }
  int fork_error = errno;
  if (child > 0) {
    if (own_group) {
      setpgid(child, child);  // as the child does: whichever comes first
    }
    loan.running(child, own_group);
    loan.give_terminal();
  }
  close(report[1]);
  if (child < 0) {
    close(report[0]);
    return {RunOutcome::Kind::NotStarted, fork_error, {}};
  }
  sigprocmask(SIG_SETMASK, &before, nullptr);
  int error = 0;
  ssize_t n = 0;
  while ((n = read(report[0], &error, sizeof error)) < 0 && errno == EINTR) {
  }
  close(report[0]);
  int status = 0;
  bool ended = wait_for(child, status, loan, own_group);
  sigprocmask(SIG_BLOCK, &ending, nullptr);
  loan.take_terminal();
  loan.ended();
  if (n == static_cast<ssize_t>(sizeof error)) {
    return {RunOutcome::Kind::NotStarted, error, {}};
  }
  if (!ended) {
    return {RunOutcome::Kind::StillRunning, 0, {}};
  }
  if (WIFSIGNALED(status)) {
    return {RunOutcome::Kind::Signalled, WTERMSIG(status), {}};
  }
  return {RunOutcome::Kind::Exited, WEXITSTATUS(status), {}};
}

// The interpreter a script's "#!" line names, its control characters shown as ^X (a line saved
// with a CR end names "/bin/sh^M"); empty when there is no such line.
std::string named_interpreter(const std::string& program) {
  // Read with read(2): a file stream would bring the stream library's start-up into every start.
  std::string line(256, '\0');  // the kernel reads no further for a "#!" line either
  int fd = open(program.c_str(), O_RDONLY | O_CLOEXEC | O_NONBLOCK | O_NOCTTY);
  ssize_t n = fd >= 0 ? read(fd, line.data(), line.size()) : -1;
  if (fd >= 0) {
    close(fd);
  }
  line.resize(static_cast<std::size_t>(std::max<ssize_t>(n, 0)));
  line = line.substr(0, line.find('\n'));
  if (line.rfind("#!", 0) != 0) {
    return {};
  }
  std::size_t start = line.find_first_not_of(" \t", 2);
  if (start == std::string::npos) {
    return {};
  }
  std::string shown;
  for (char c : line.substr(start, line.find_first_of(" \t", start) - start)) {
    auto byte = static_cast<unsigned char>(c);
    if (byte < 0x20 || byte == 0x7F) {
      shown += '^';
      shown += static_cast<char>(byte ^ 0x40);
    } else {
      shown += c;
    }
  }
  return shown;
}

// An exec that says ENOENT for a file that is there failed on the interpreter it names.
RunOutcome explained(RunOutcome outcome, const std::string& program) {
  struct stat info {};
  if (outcome.kind == RunOutcome::Kind::NotStarted && outcome.value == ENOENT &&
      stat(program.c_str(), &info) == 0 && S_ISREG(info.st_mode)) {
    outcome.kind = RunOutcome::Kind::NoInterpreter;
    outcome.interpreter = named_interpreter(program);
  }
  return outcome;
}

}  // namespace

RunOutcome run_program(const std::string& program, const std::vector<std::string>& args,
                       Terminal::Loan& loan, const std::function<void(const RunOutcome&)>& record) {
  // Everything the child needs is built before the fork.
  Where where{program.c_str()};
  std::string name;
  std::string in_directory;  // the script's path for the shell, through the open directory
  if (program.size() >= PATH_MAX) {
    std::size_t slash = program.rfind('/');
    name = program.substr(slash + 1);
    where.dir = open_long_directory(program.substr(0, slash + 1));
    where.name = name.c_str();
    in_directory = "/dev/fd/" + std::to_string(where.dir) + "/" + name;
  }
  std::vector<char*> argv;
  argv.push_back(const_cast<char*>(program.c_str()));
  for (const std::string& arg : args) {
    argv.push_back(const_cast<char*>(arg.c_str()));
  }
  argv.push_back(nullptr);
  std::vector<char*> sh_argv = {const_cast<char*>("/bin/sh")};
  sh_argv.insert(sh_argv.end(), argv.begin(), argv.end());
  if (where.dir >= 0) {
    sh_argv[1] = in_directory.data();
  }

  struct sigaction ignore {};
  struct sigaction old_int {};
  struct sigaction old_quit {};
  ignore.sa_handler = SIG_IGN;
  sigemptyset(&ignore.sa_mask);
  sigaction(SIGINT, &ignore, &old_int);
  sigaction(SIGQUIT, &ignore, &old_quit);
  sigset_t before;
  sigprocmask(SIG_BLOCK, nullptr, &before);
  RunOutcome outcome = explained(start_and_wait(where, argv.data(), sh_argv.data(), loan), program);
  if (where.dir >= 0) {
    close(where.dir);
  }
  outcome.korvent_ended_by = loan.korvent_ending();
  record(outcome);
  if (outcome.korvent_ended_by != 0) {
    end_by_signal(outcome.korvent_ended_by);
  }
  sigaction(SIGINT, &old_int, nullptr);
  sigaction(SIGQUIT, &old_quit, nullptr);
  sigprocmask(SIG_SETMASK, &before, nullptr);  // an ending signal held meanwhile comes now
  return outcome;
}
