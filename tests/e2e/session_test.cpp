// Whole sessions: under valgrind and under strace (no memory error, no leak, no file written, no
// program started but the link program), and a long one whose memory stays flat.
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <map>
#include <set>
#include <sstream>
#include <string>
#include <string_view>
#include <tuple>
#include <vector>

#include "harness.h"

namespace {

using e2e::Korvent;
using e2e::MailDir;
using OneNode = e2e::OneNodeTest;

// The number of the process a clone or fork line of strace created, or "".
std::string spawned_child(const std::string& line) {
  // "clone" also matches clone3, and "fork" also matches vfork.
  bool spawns = line.find("clone") != std::string::npos || line.find("fork") != std::string::npos;
  std::size_t equals = line.rfind(" = ");
  if (!spawns || equals == std::string::npos) {
    return "";
  }
  std::string result = line.substr(equals + 3);
  // Keeps just the leading digits: "102" stays "102", while a failed call's "-1 EAGAIN" starts
  // with a minus sign and gives "".
  result = result.substr(0, result.find_first_not_of("0123456789"));
  return result;
}

std::string first_quoted(const std::string& line) {
  std::size_t start = line.find('"');
  // Without any quote, start + 1 wraps to 0 and this search is harmless, as the test below returns
  // "" for a missing start.
  std::size_t end = line.find('"', start + 1);
  return start == std::string::npos || end == std::string::npos
             ? ""
             : line.substr(start + 1, end - start - 1);
}

// strace -f cuts a call that another process interrupts into "... <unfinished ...>" and
// "<... name resumed>...": each cut call is made one line again, at the place of its end.
std::vector<std::pair<std::string, std::string>> whole_calls(const std::string& log) {
  std::vector<std::pair<std::string, std::string>> calls;  // pid, line
  // Keyed by process number, since a process waits in one cut call at a time while lines of others
  // come in between.
  std::map<std::string, std::string> unfinished;
  std::istringstream lines(log);
  for (std::string line; std::getline(lines, line);) {
    std::string pid = line.substr(0, line.find(' '));
    const std::string_view cut = " <unfinished ...>";
    const std::string_view resumed = " resumed>";
    if (line.ends_with(cut)) {
      // The part before the cut is kept back. If its end never arrives, the call does not appear
      // in the result.
      unfinished[pid] = line.substr(0, line.size() - cut.size());
      continue;
    }
    std::size_t end = line.find(resumed);
    if (end != std::string::npos && unfinished.count(pid) != 0) {
      // For process 7, "7 openat(A" and "7 <... openat resumed>) = 3" become "7 openat(A) = 3".
      // The process number stays at the front, so callers must search within the line instead of
      // at its start.
      line = unfinished[pid] + line.substr(end + resumed.size());
      unfinished.erase(pid);
    }
    calls.emplace_back(pid, line);
  }
  return calls;
}

bool opens_for_writing(const std::string& line) {
  // One flag is enough. Plain O_RDONLY opens, such as those of shared libraries, do not match.
  for (const char* flag : {"O_WRONLY", "O_RDWR", "O_CREAT", "O_TRUNC", "O_APPEND"}) {
    if (line.find(flag) != std::string::npos) {
      return true;
    }
  }
  return false;
}

// Typing, the menu, the help, the link program and the way out.
void whole_session(Korvent& k, MailDir& mail) {
  // A failed ASSERT leaves this helper but not the test that called it; the caller still goes on
  // to wait for the exit.
  ASSERT_TRUE(k.wait_main_screen(20000));
  k.send("me");
  ASSERT_TRUE(k.wait_text(5, 39, "Meier", 10000));
  // The Down key leads to the address field, where "2:24" finds the Meier node again. Enter then
  // opens the menu, and "lp" goes to the menu.
  k.send(e2e::kDown);
  k.send("2:24");
  k.send(e2e::kEnter);
  k.send("lp");
  k.send(e2e::kF1);
  ASSERT_TRUE(k.wait_text(6, 7, "%PAUSE", 10000));
  // Home has to undo the page down, and the heading in the window's first row shows that both keys
  // were handled.
  k.send(e2e::kPgDn);
  k.send(e2e::kHome);
  ASSERT_TRUE(k.wait_text(6, 7, "- Hilfe", 10000));
  // Under a wrapper the harness cannot see when korvent has decided the Esc; the help window
  // gone from the screen says so, and an F10 sent sooner would join the Esc as Alt+F10.
  k.esc();
  ASSERT_TRUE(k.wait_for([&] { return k.text_at(6, 7, 7) != "- Hilfe"; }, 10000));
  k.send(e2e::kF10);
  ASSERT_TRUE(k.wait_for([&] { return mail.calls().size() == 1; }, 10000));
  // The recorded call shows that the link program has started, not that korvent is reading keys
  // again. Without this pause the final Esc could be lost.
  k.settle(300, 10000);
  k.esc();
}

TEST(Session, UnderValgrindNoErrorAndNoLeak) {
  if (e2e::kSanitized) {
    GTEST_SKIP() << "valgrind cannot run a sanitizer build";
  }
  if (access("/usr/bin/valgrind", X_OK) != 0) {
    GTEST_SKIP() << "valgrind is not installed";
  }
  MailDir mail({"2:24/1.0 Meier Mailbox", "2:240/1.0 Meyer"});
  std::string log = mail.file("valgrind.log");
  Korvent::Options options;
  // A wrapped korvent gets its settings through Options: davro names the mail directory, and
  // wrapper is the command line put in front of the program.
  options.davro = mail.path();
  // Errors turn the exit status into 99, and definite and indirect leaks count as errors, so the
  // status check below already covers both.
  options.wrapper = {"/usr/bin/valgrind", "--error-exitcode=99", "--leak-check=full",
                     "--errors-for-leak-kinds=definite,indirect", "--log-file=" + log};
  Korvent k(options);
  whole_session(k, mail);
  int status = k.wait_exit(20000);
  ASSERT_TRUE(WIFEXITED(status)) << e2e::read_file(log);
  EXPECT_EQ(WEXITSTATUS(status), 0) << e2e::read_file(log);
  std::string report = e2e::read_file(log);
  EXPECT_NE(report.find("ERROR SUMMARY: 0 errors"), std::string::npos) << report;
  // When every block has been freed, valgrind prints no leak summary. The "0 bytes" lines are
  // therefore required only if a summary exists.
  bool leak_summary = report.find("definitely lost: ") != std::string::npos;
  EXPECT_TRUE(!leak_summary || (report.find("definitely lost: 0 bytes") != std::string::npos &&
                                report.find("indirectly lost: 0 bytes") != std::string::npos))
      << report;
}

TEST(Session, WritesNoFileAndStartsOnlyTheLinkProgram) {
  if (access("/usr/bin/strace", X_OK) != 0) {
    GTEST_SKIP() << "strace is not installed";
  }
  MailDir mail({"2:24/1.0 Meier Mailbox", "2:240/1.0 Meyer"});
  std::string log = mail.file("strace.log");
  Korvent::Options options;
  options.davro = mail.path();
  // The option -f follows child processes as well, and the filter limits the log to calls that
  // start processes or programs or open files.
  options.wrapper = {"/usr/bin/strace",
                     "-f",
                     "-o",
                     log,
                     "-e",
                     "trace=execve,execveat,open,openat,openat2,creat,clone,clone3,fork,vfork"};
  options.extra_env = {"ASAN_OPTIONS=detect_leaks=0"};  // the leak check cannot run traced
  Korvent k(options);
  whole_session(k, mail);
  int status = k.wait_exit(20000);
  ASSERT_TRUE(WIFEXITED(status));
  EXPECT_EQ(WEXITSTATUS(status), 0);

  // Lines of a process count as korvent's until that process becomes the link program; the
  // processes the link program starts are its own. strace may log a child before the line
  // that gives its parent the child's number, so the family is read first.
  std::vector<std::pair<std::string, std::string>> log_lines = whole_calls(e2e::read_file(log));
  // First pass: collect who started whom, and which processes became the link program through a
  // successful execve.
  std::map<std::string, std::vector<std::string>> children;
  std::vector<std::string> link_roots;
  for (const auto& [pid, line] : log_lines) {
    if (std::string child = spawned_child(line); !child.empty()) {
      children[pid].push_back(child);
    }
    if (line.find("execve(") != std::string::npos && line.find("davlnk.exe") != std::string::npos &&
        line.find("= 0") != std::string::npos) {
      link_roots.push_back(pid);
    }
  }
  // Holds the descendants of the link program but not the link process itself, whose lines before
  // its execve still belong to korvent.
  std::set<std::string> link_family;
  std::vector<std::string> pending = link_roots;
  while (!pending.empty()) {
    std::string pid = pending.back();
    pending.pop_back();
    for (const std::string& child : children[pid]) {
      // insert reports whether the number is new, so a process is queued once and the loop ends.
      if (link_family.insert(child).second) {
        pending.push_back(child);
      }
    }
  }
  // Second pass: judge the lines that remain once the link program's own activity is left out.
  std::set<std::string> started;
  std::set<std::string> became_link;
  std::vector<std::string> writes;
  for (const auto& [pid, line] : log_lines) {
    if (link_family.count(pid) != 0 || became_link.count(pid) != 0) {
      continue;
    }
    // Failed attempts to execute something are not counted as started programs.
    if (line.find("execve(") != std::string::npos && line.find("= -1") == std::string::npos) {
      std::string path = first_quoted(line);
      started.insert(path);
      if (path.find("davlnk.exe") != std::string::npos) {
        // Marked after its path has been recorded, so the start itself is checked and whatever
        // this process does later is skipped.
        became_link.insert(pid);
      }
    } else if ((line.find("open") != std::string::npos ||
                line.find("creat(") != std::string::npos) &&
               opens_for_writing(line)) {
      writes.push_back(line);
    }
  }
  // Equality works both ways: no other program may start, and both of these must have started.
  EXPECT_EQ(started, (std::set<std::string>{KORVENT_BIN, mail.path() + "/davlnk.exe"}));
  // front() is evaluated just when the check fails, and then the list has at least one entry.
  EXPECT_TRUE(writes.empty()) << writes.front();
}

// Resident memory of a process, in KiB.
long resident_kib(pid_t pid) {
  std::ifstream status("/proc/" + std::to_string(pid) + "/status");
  for (std::string line; std::getline(status, line);) {
    // The line looks like "VmRSS:    5120 kB". Skipping the six characters of the label leaves the
    // number for strtol, which passes over the blanks and stops before the unit. A process without
    // such a line gives -1.
    if (line.rfind("VmRSS:", 0) == 0) {
      return std::strtol(line.c_str() + 6, nullptr, 10);
    }
  }
  return -1;
}

TEST_F(OneNode, MemoryStaysFlatAndFgPaintsOnlyTheScreen) {
  k.send(e2e::kF1);
  ASSERT_TRUE(k.wait_text(6, 7, "- Hilfe"));
  k.settle();
  // Measured with the help already open and drawn, so that the memory for opening it does not
  // count as growth.
  long start = resident_kib(k.korvent_pid());
  for (int round = 0; round < 20; ++round) {
    std::string keys;
    for (int i = 0; i < 1000; ++i) {
      // Page down and page up alternate, so the view keeps returning to the same place while 20
      // rounds send 20,000 keys. Losing about 53 bytes per key would add up to the 1024 KiB
      // allowed below.
      keys += i % 2 == 0 ? e2e::kPgDn : e2e::kPgUp;
    }
    k.send(keys);
    k.settle(50, 10000);
  }
  k.settle(300, 20000);
  long after = resident_kib(k.korvent_pid());
  // Sanitizer runtimes hold memory of their own, so growth is judged in ordinary builds alone.
  if (!e2e::kSanitized) {
    EXPECT_LT(after - start, 1024) << start << " KiB, then " << after << " KiB";
  }
  // output() holds everything since the start, so the size before Ctrl-Z is subtracted to see what
  // the redraw alone cost.
  std::size_t before_stop = k.output().size();
  k.send("\x1a");
  ASSERT_TRUE(k.wait_for([&] { return k.stopped(); }));
  k.resume();
  ASSERT_TRUE(k.wait_text(6, 7, "- Hilfe"));
  k.settle();
  EXPECT_LT(k.output().size() - before_stop, 20000U) << "one screen, not the whole session";
}

// korvent with its state folder in the mail directory, as XDG_STATE_HOME names it.
Korvent::Options logging(const MailDir& mail, const std::string& state,
                         std::vector<std::string> args) {
  // TZ=UTC fixes the offset in the logged time, which the tests compare with "+00:00".
  return Korvent::Options{.davro = mail.path(),
                          .extra_env = {"XDG_STATE_HOME=" + state, "TZ=UTC"},
                          .args = std::move(args)};
}

TEST(LinkRuns, EachRunIsOneLineWithTimeNodeCommandOutcomeAndDuration) {
  MailDir mail({"2:24/1.0 Meier"});
  std::string state = mail.file("state");
  Korvent k(logging(mail, state, {}));
  ASSERT_TRUE(k.wait_main_screen());
  k.send("m");
  ASSERT_TRUE(k.wait_text(5, 39, "Meier"));
  k.send(e2e::kEnter);
  k.send("l");
  k.send("q");
  k.settle();
  std::size_t before_link = k.output().size();
  k.send(e2e::kF10);
  ASSERT_TRUE(k.wait_for([&] { return mail.calls().size() == 1; }));
  std::string log_path = state + "/korvent/links.log";
  ASSERT_TRUE(k.wait_for([&] { return !e2e::read_file(log_path).empty(); }));
  // Keys typed before korvent has the terminal back are the link program's, and dropped.
  ASSERT_TRUE(k.wait_terminal_back(before_link));
  std::string line = e2e::read_file(log_path);
  // 2026-12-17T08:30:12+00:00<TAB>2:24/1.0<TAB>Meier<TAB>%LIST %QUERY<TAB>.../davlnk.exe
  // /n2:24/1.0 /l /q<TAB>Status 0<TAB>0.01 s
  std::vector<std::string> fields;
  std::istringstream split(line.substr(0, line.find('\n')));
  for (std::string field; std::getline(split, field, '\t');) {
    fields.push_back(field);
  }
  ASSERT_EQ(fields.size(), 7U) << line;
  EXPECT_EQ(fields[0].size(), 25U) << fields[0];
  EXPECT_EQ(fields[0].substr(19), "+00:00");
  EXPECT_EQ(fields[1], "2:24/1.0");
  EXPECT_EQ(fields[2], "Meier");
  EXPECT_EQ(fields[3], "%LIST %QUERY");
  EXPECT_EQ(fields[4], mail.path() + "/davlnk.exe /n2:24/1.0 /l /q");
  EXPECT_EQ(fields[5], "Status 0");
  EXPECT_EQ(fields[6].substr(fields[6].size() - 2), " s");
  EXPECT_EQ(std::count(line.begin(), line.end(), '\n'), 1);
  struct stat info {};
  ASSERT_EQ(stat(log_path.c_str(), &info), 0);
  EXPECT_EQ(info.st_mode & 0777, 0600U);

  std::filesystem::remove(mail.file("davlnk.exe"));  // a run that cannot start is logged too
  k.send(e2e::kF10);
  ASSERT_TRUE(k.wait_for([&] {
    std::string log = e2e::read_file(log_path);
    return std::count(log.begin(), log.end(), '\n') == 2;
  }));
  std::string failed = e2e::read_file(log_path).substr(line.size());
  EXPECT_NE(failed.find("\tnicht gestartet: nicht gefunden\t"), std::string::npos) << failed;
  k.esc();
  EXPECT_EQ(WEXITSTATUS(k.wait_exit()), 0);
}

// No log: nothing said. A log that cannot be written: said once in the notice row, the first
// time a run cannot be logged, and nothing else changes.
TEST(LinkRuns, NoLogAndALogThatCannotBeWrittenChangeNothingElse) {
  const std::string told = "Link-Lauf nicht protokolliert: die Protokolldatei ist nicht schreibbar";
  MailDir mail({"2:24/1.0 Meier"});
  mail.write("blocked", "a file where the state folder should be");
  for (const auto& [state, args, said] :
       {std::tuple{mail.file("state"), std::vector<std::string>{"--no-log"}, false},
        std::tuple{mail.file("blocked"), std::vector<std::string>{}, true}}) {
    Korvent k(logging(mail, state, args));
    ASSERT_TRUE(k.wait_main_screen());
    k.send("m");
    ASSERT_TRUE(k.wait_text(5, 39, "Meier"));
    for (int run = 0; run < 2; ++run) {
      std::size_t runs = mail.calls().size();
      k.send(e2e::kF10);
      ASSERT_TRUE(k.wait_for([&] { return mail.calls().size() == runs + 1; }));
      k.settle();
      bool shown = k.text_at(22, 3, static_cast<int>(told.size())) == told;
      EXPECT_EQ(shown, said && run == 0) << "run " << run;
      k.send(e2e::kLeft);  // the notice goes with the next key
      k.send(e2e::kRight);
      k.settle();
    }
    k.esc();
    EXPECT_EQ(WEXITSTATUS(k.wait_exit()), 0);
  }
  EXPECT_FALSE(std::filesystem::exists(mail.file("state"))) << "--no-log writes nothing";
}

}  // namespace
