#include "console/internal/launch.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <csignal>

#include "console/internal/signals.h"

namespace {

// In the child, after fork: only async-signal-safe calls. Never returns.
[[noreturn]] void exec_child(const char* program, char* const* argv, char* const* sh_argv,
                             int report) {
  std::signal(SIGINT, SIG_DFL);
  std::signal(SIGQUIT, SIG_DFL);
  sigset_t none;
  sigemptyset(&none);
  sigprocmask(SIG_SETMASK, &none, nullptr);
  execv(program, argv);
  int error = errno;
  if (error == ENOEXEC) {
    execv("/bin/sh", sh_argv);
    error = errno;
  }
  struct stat info {};
  if (error == EACCES && stat(program, &info) == 0 && S_ISDIR(info.st_mode)) {
    error = EISDIR;
  }
  (void)!write(report, &error, sizeof error);
  _exit(127);
}

// Starts the program and waits for its end. A failed exec reports its errno through a pipe
// that a successful one closes.
RunOutcome start_and_wait(const char* program, char* const* argv, char* const* sh_argv) {
  int report[2] = {-1, -1};
  if (pipe2(report, O_CLOEXEC) != 0) {
    return {RunOutcome::Kind::NotStarted, errno};
  }
  // TERM and HUP wait until the child's pid is known, so they can be passed on to it.
  sigset_t ending;
  sigset_t before;
  sigemptyset(&ending);
  sigaddset(&ending, SIGTERM);
  sigaddset(&ending, SIGHUP);
  sigprocmask(SIG_BLOCK, &ending, &before);
  pid_t child = fork();
  if (child == 0) {
    close(report[0]);
    exec_child(program, argv, sh_argv, report[1]);
  }
  int fork_error = errno;
  signal_shared.link_child = child > 0 ? child : 0;
  sigprocmask(SIG_SETMASK, &before, nullptr);
  close(report[1]);
  if (child < 0) {
    close(report[0]);
    return {RunOutcome::Kind::NotStarted, fork_error};
  }
  int error = 0;
  ssize_t n = 0;
  while ((n = read(report[0], &error, sizeof error)) < 0 && errno == EINTR) {
  }
  close(report[0]);
  int status = 0;
  while (waitpid(child, &status, 0) < 0 && errno == EINTR) {
  }
  signal_shared.link_child = 0;
  if (n == static_cast<ssize_t>(sizeof error)) {
    return {RunOutcome::Kind::NotStarted, error};
  }
  if (WIFSIGNALED(status)) {
    return {RunOutcome::Kind::Signalled, WTERMSIG(status)};
  }
  return {RunOutcome::Kind::Exited, WEXITSTATUS(status)};
}

}  // namespace

RunOutcome run_in_line_mode(const std::string& program, const std::vector<std::string>& args) {
  // Everything the child needs is built before the fork.
  std::vector<char*> argv;
  argv.push_back(const_cast<char*>(program.c_str()));
  for (const std::string& arg : args) {
    argv.push_back(const_cast<char*>(arg.c_str()));
  }
  argv.push_back(nullptr);
  std::vector<char*> sh_argv = {const_cast<char*>("/bin/sh")};
  sh_argv.insert(sh_argv.end(), argv.begin(), argv.end());

  bool key_mode = signal_shared.have_saved != 0;
  if (key_mode) {
    tcsetattr(signal_shared.input, TCSANOW, &signal_shared.saved_attributes);
  }
  struct sigaction ignore {};
  struct sigaction old_int {};
  struct sigaction old_quit {};
  ignore.sa_handler = SIG_IGN;
  sigemptyset(&ignore.sa_mask);
  sigaction(SIGINT, &ignore, &old_int);
  sigaction(SIGQUIT, &ignore, &old_quit);
  RunOutcome outcome = start_and_wait(program.c_str(), argv.data(), sh_argv.data());
  sigaction(SIGINT, &old_int, nullptr);
  sigaction(SIGQUIT, &old_quit, nullptr);
  if (key_mode) {
    tcsetattr(signal_shared.input, TCSAFLUSH, &signal_shared.key_attributes);
  }
  signal_shared.continued = 0;  // the run's own screen stays; nothing of ours to show again
  return outcome;
}
