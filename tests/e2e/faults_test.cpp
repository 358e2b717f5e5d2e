// A hostile or unlucky environment: files that are no files, files planted beside the mail
// directory, a link program that cannot run or fails, signals during its run, too little memory
// and data files of the wrong size.
#include <fcntl.h>
#include <gtest/gtest.h>
#include <signal.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <optional>
#include <string>
#include <thread>
#include <vector>

#include "harness.h"

namespace {

using e2e::Korvent;
using e2e::MailDir;
using e2e::Outcome;
using e2e::run_without_terminal;

// Runs the real korvent program in surroundings that are damaged or hostile and checks what the
// operator gets to see. Each test builds its own MailDir and changes what lies in or beside it.
// Refusals before the screen appears go through run_without_terminal, which yields the exit status
// and both output streams; tests that need keys, colours or signals run a Korvent on a pseudo
// terminal. Those wait for the main screen before the first key, choose a node and press F10 to
// start davlnk.exe, whose scripts report back through the file that MailDir reads as calls.txt.
constexpr int kNoticeRow = 22;

// A run ended by a signal gives -1, which no exit status (0 to 255) can equal, so a korvent killed
// by the alarm in run_without_terminal never passes for one that refused with 1.
int exit_code(const Outcome& run) { return WIFEXITED(run.status) ? WEXITSTATUS(run.status) : -1; }

// Makes a file of size bytes that takes no room on disk: it reads as zeros.
void make_sparse(const std::string& path, off_t size) {
  int fd = open(path.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
  // The ASSERT macros return from this function only, which is why it must be void; the calling
  // test carries on.
  ASSERT_GE(fd, 0);
  ASSERT_EQ(ftruncate(fd, size), 0);
  close(fd);
}

TEST(Faults, FilesThatAreNoRegularFilesAreRefusedAtOnce) {
  struct Case {
    const char* file;
    bool fifo;  // else a device
    bool on_stderr;
  };
  const Case cases[] = {
      {"DAVRO.ND", true, true},  {"KORVENT.ANS", true, false},  {"KORVENT.HLP", true, false},
      {"DAVRO.ND", false, true}, {"KORVENT.HLP", false, false},
  };
  for (const Case& c : cases) {
    MailDir mail({"2:24/1.0 Meier"});
    unlink(mail.file(c.file).c_str());
    if (c.fifo) {
      ASSERT_EQ(mkfifo(mail.file(c.file).c_str(), 0644), 0);
    } else {
      ASSERT_EQ(symlink("/dev/zero", mail.file(c.file).c_str()), 0);
    }
    Outcome run = run_without_terminal({"DAVRO=" + mail.path()});
    ASSERT_EQ(exit_code(run), 1) << c.file << (WIFSIGNALED(run.status) ? ": hung" : "");
    std::string why = "korvent: " + mail.file(c.file) + ": keine gewöhnliche Datei\n";
    if (c.on_stderr) {
      EXPECT_EQ(run.err, "Datei " + mail.path() + "\\DAVRO.ND nicht gefunden.\n\n" + why);
    } else {
      EXPECT_EQ(run.out, "File nicht gefunden!\n" + why) << c.file;
    }
  }
}

TEST(Faults, FilesPlantedBesideTheDirectoryAreNeverUsed) {
  // The suffix puts the mail directory one level below the temporary folder, so the files planted
  // beside it still lie inside that folder and are removed with it.
  MailDir mail({"2:240/1.0 Echt"}, "/mail");
  // "mail\DAVRO.ND" and "mail\davlnk.exe" in the parent: what DAVRO=.../mail would name if a
  // backslash were taken literally.
  MailDir planted({"2:999/9.0 Untergeschoben"});
  ASSERT_EQ(rename(planted.file("DAVRO.ND").c_str(), (mail.path() + "\\DAVRO.ND").c_str()), 0);
  // The path climbs out of the mail directory and back to its parent, so this writes the file that
  // the chmod below names.
  mail.write("../mail\\davlnk.exe", "#!/bin/sh\necho planted >> \"$KORVENT_TEST_RECORD\"\n");
  chmod((mail.path() + "\\davlnk.exe").c_str(), 0755);

  Korvent k(mail.path());
  ASSERT_TRUE(k.wait_main_screen());
  k.send("e");
  ASSERT_TRUE(k.wait_text(5, 39, "Echt"));
  k.send(e2e::kF10);
  // The record can be seen before the script has ended; settle() then waits until korvent is back
  // at its wait for a key.
  ASSERT_TRUE(k.wait_for([&] { return !mail.read("calls.txt").empty(); }));
  k.settle();
  EXPECT_EQ(mail.calls(),
            (std::vector<std::vector<std::string>>{{mail.path() + "/davlnk.exe", "/n2:240/1.0"}}));
  // The planted script writes no "--end" line, so calls() would not list it as a run of its own;
  // the raw text has to be searched as well.
  EXPECT_EQ(mail.read("calls.txt").find("planted"), std::string::npos);
}

TEST(Faults, ALinkProgramThatFailsIsReportedUntilTheNextKey) {
  struct Case {
    const char* what;
    const char* program;  // nullptr: missing; "" : a directory
    mode_t mode;
    std::string notice;
  };
  // The kernel gives the same error for a directory as for a file without execute permission, and
  // the same one for a missing file as for a missing interpreter. The differing notices therefore
  // show that korvent looks further than the error number.
  const Case cases[] = {
      {"missing", nullptr, 0, "davlnk.exe konnte nicht gestartet werden: nicht gefunden"},
      {"not executable", "#!/bin/sh\nexit 0\n", 0644,
       "davlnk.exe konnte nicht gestartet werden: keine Berechtigung"},
      {"a directory", "", 0755,
       "davlnk.exe konnte nicht gestartet werden: kein ausführbares Programm"},
      {"status 3", "#!/bin/sh\nexit 3\n", 0755, "davlnk.exe endete mit Status 3"},
      {"killed", "#!/bin/sh\nkill -KILL $$\n", 0755,
       "davlnk.exe wurde durch Signal 9 (SIGKILL) beendet"},
      // There, but its interpreter is not: the file is not the one to look for.
      {"no interpreter", "#!/nonexistent -x\nexit 0\n", 0755,
       "davlnk.exe: Interpreter /nonexistent nicht gefunden"},
      {"saved with CR line ends", "#!/bin/sh\r\nexit 0\r\n", 0755,
       "davlnk.exe: Interpreter /bin/sh^M nicht gefunden"},
  };
  for (const Case& c : cases) {
    MailDir mail({"2:240/1.0 Meyer"});
    // The recorder that MailDir installed must go first: mkdir would fail over it, and the
    // "missing" case needs the name to be free.
    unlink(mail.file("davlnk.exe").c_str());
    if (c.program != nullptr && *c.program == '\0') {
      mkdir(mail.file("davlnk.exe").c_str(), c.mode);
    } else if (c.program != nullptr) {
      mail.write("davlnk.exe", c.program);
      // A newly written file has no execute permission, so the mode is set after the write.
      chmod(mail.file("davlnk.exe").c_str(), c.mode);
    }
    Korvent k(mail.path());
    ASSERT_TRUE(k.wait_main_screen());
    k.send("m");
    ASSERT_TRUE(k.wait_text(5, 39, "Meyer"));
    k.send(e2e::kF10);
    EXPECT_TRUE(k.wait_text(kNoticeRow, 3, c.notice)) << c.what << ": " << k.row_text(kNoticeRow);
    EXPECT_EQ(k.cell(3, kNoticeRow).bg, e2e::kRed) << c.what;
    // The notice is written in row 22 and the cursor then put back, so only a settled screen shows
    // where it finally stands.
    k.settle();
    EXPECT_EQ(k.cursor_row(), 5) << c.what << ": the cursor is back in the field";
    EXPECT_NE(k.row_text(kNoticeRow).find(c.notice), std::string::npos) << c.what << ": it stays";
    k.send(e2e::kLeft);
    // All 76 columns of the notice row are compared, so the end of a long notice would be noticed
    // too.
    EXPECT_TRUE(k.wait_text(kNoticeRow, 3, std::string(76, ' '))) << c.what << ": gone";
    EXPECT_EQ(k.cell(3, kNoticeRow).bg, e2e::kBlack);
    EXPECT_TRUE(k.wait_text(5, 39, "Meyer"));
    EXPECT_TRUE(k.running());
  }
}

// The notice is drawn in white on red while the menu is using its own colours. If these were not
// put back afterwards, the tick drawn by the next key would come out in the notice's colours.
TEST(Faults, ALinkProgramFromTheMenuKeepsTheMenuItsColours) {
  MailDir mail({"2:240/1.0 Meyer"});
  mail.write("davlnk.exe", "#!/bin/sh\nexit 1\n");
  Korvent k(mail.path());
  ASSERT_TRUE(k.wait_main_screen());
  k.send("m");
  k.send(e2e::kEnter);
  k.send(e2e::kF10);
  ASSERT_TRUE(k.wait_text(kNoticeRow, 3, "davlnk.exe endete mit Status 1"));
  k.send("l");
  ASSERT_TRUE(k.wait_text(11, 36, "X"));
  // cell() takes the column first and wait_text() the row first: both look at column 36 of row 11.
  EXPECT_EQ(k.cell(36, 11).fg, e2e::kYellow) << "a tick of this stay, in yellow on black";
  EXPECT_EQ(k.cell(36, 11).bg, e2e::kBlack);
  // Forty blanks are enough here, as this notice is 30 characters long.
  EXPECT_TRUE(k.wait_text(kNoticeRow, 3, std::string(40, ' ')));
}

// What the link program writes stays on the screen until the design draws the whole screen
// again, which covers it; what korvent draws meanwhile is in the design's colours, whatever the
// program left set.
TEST(Faults, TheLinkProgramsOutputStaysUntilTheDesignRedrawsAndTheRedrawCoversIt) {
  MailDir mail({"2:240/1.0 Meyer"});
  mail.write("davlnk.exe", "#!/bin/sh\nprintf '\\033[0;32;45m\\033[20;10HLINK OUTPUT'\n");
  Korvent k(mail.path());
  ASSERT_TRUE(k.wait_main_screen());
  k.settle();
  const std::string picture = k.text_at(20, 10, 11);
  ASSERT_NE(picture, "LINK OUTPUT");
  k.send("m");
  k.send(e2e::kEnter);
  k.send("l");
  ASSERT_TRUE(k.wait_text(11, 36, "X"));
  std::size_t before_run = k.output().size();
  k.send(e2e::kF10);
  ASSERT_TRUE(k.wait_terminal_back(before_run));
  ASSERT_TRUE(k.wait_text(20, 10, "LINK OUTPUT"));
  k.send("a");  // %AVAIL ticked after the run
  ASSERT_TRUE(k.wait_text(12, 36, "X"));
  k.settle();
  EXPECT_EQ(k.text_at(20, 10, 11), "LINK OUTPUT") << "nothing of the design covers it yet";
  for (int row : {11, 12}) {
    EXPECT_EQ(k.cell(36, row).fg, k.cell(36, 11).fg) << "a tick in the design's colours: " << row;
    EXPECT_EQ(k.cell(36, row).bg, e2e::kBlack) << row;
  }
  EXPECT_NE(k.cell(36, 12).fg, e2e::kGreen) << "not in the program's";
  k.send("n");  // back to the name field: the main screen drawn again
  EXPECT_TRUE(k.wait_text(20, 10, picture)) << "the redraw covers it";
  EXPECT_NE(k.cell(10, 20).bg, e2e::kMagenta);
}

TEST(Faults, AScriptWithoutInterpreterLineRunsThroughTheShell) {
  MailDir mail({"2:240/1.0 Meyer"});
  // Without a "#!" line the kernel refuses to execute the file, so it runs only if korvent hands
  // it to a shell. printf repeats its format for each argument, which gives the path, a bar, the
  // node argument and a bar.
  mail.write("davlnk.exe", "printf '%s|' \"$0\" \"$@\" >> \"$KORVENT_TEST_RECORD\"\n");
  Korvent k(mail.path());
  ASSERT_TRUE(k.wait_main_screen());
  k.settle();
  std::string screen_before = k.row_text(kNoticeRow);
  k.send("m");
  k.send(e2e::kF10);
  ASSERT_TRUE(k.wait_for([&] { return !mail.read("calls.txt").empty(); }));
  k.settle();
  EXPECT_EQ(mail.read("calls.txt"), mail.path() + "/davlnk.exe|/n2:240/1.0|");
  EXPECT_EQ(k.row_text(kNoticeRow), screen_before) << "status 0 adds nothing";
}

// The link program runs as a job of korvent's own: whatever ends korvent ends all of it, the
// processes it started included; a stop stops it all, a continue continues it all.
class LinkJob : public ::testing::Test {
 protected:
  // Starts the run of link (a script), korvent showing Meyer, and waits until it says started.
  void start(const std::string& link) {
    mail.write("davlnk.exe", link);
    k.emplace(mail.path());
    ASSERT_TRUE(k->wait_main_screen());
    k->send("m");
    ASSERT_TRUE(k->wait_text(5, 39, "Meyer"));
    k->send(e2e::kF10);
    ASSERT_TRUE(k->wait_for([&] { return mail.read("calls.txt").rfind("started\n", 0) == 0; }));
  }
  pid_t pid_in(const std::string& name) const {
    std::string text = mail.read(name);
    return text.empty() ? -1 : static_cast<pid_t>(std::stol(text));
  }
  // Gone, or a zombie whose parent is gone too, waiting for init.
  bool gone(pid_t pid) {
    return k->wait_for([&] {
      char state = e2e::process_state(pid);
      return state == '?' || state == 'Z';
    });
  }

  MailDir mail{{"2:240/1.0 Meyer"}};
  std::optional<Korvent> k;
};

TEST_F(LinkJob, WhatEndsKorventEndsTheProcessesTheProgramStartedToo) {
  // The program, a child and a grandchild, each writing its pid; the grandchild ignores a
  // hang-up, as nohup would have it.
  const std::string family =
      "#!/bin/sh\n"
      "echo $$ > \"$KORVENT_TEST_RECORD.program\"\n"
      "sh -c 'echo $$ > \"$KORVENT_TEST_RECORD.child\"; trap \"\" HUP; sleep 30 & "
      "echo $! > \"$KORVENT_TEST_RECORD.grandchild\"; wait' &\n"
      "while [ ! -s \"$KORVENT_TEST_RECORD.grandchild\" ]; do sleep 0.01; done\n"
      "echo started >> \"$KORVENT_TEST_RECORD\"\n"
      "wait\n";
  for (int end : {SIGTERM, SIGHUP, 0}) {  // 0: the terminal hangs up, and its shell passes it on
    SCOPED_TRACE(end);
    for (const char* name :
         {"calls.txt", "calls.txt.program", "calls.txt.child", "calls.txt.grandchild"}) {
      std::remove(mail.file(name).c_str());
    }
    start(family);
    std::vector<pid_t> job = {pid_in("calls.txt.program"), pid_in("calls.txt.child"),
                              pid_in("calls.txt.grandchild")};
    if (end != 0) {
      kill(k->korvent_pid(), end);
    } else {
      pid_t korvents_job = getpgid(k->korvent_pid());
      k->hang_up();
      kill(-korvents_job, SIGHUP);  // as a shell does for its jobs when its terminal is gone
    }
    EXPECT_NE(k->wait_exit(10000), -1);
    for (pid_t pid : job) {
      ASSERT_GT(pid, 0);
      EXPECT_TRUE(gone(pid)) << "left running: " << pid;
    }
    k.reset();
  }
}

TEST_F(LinkJob, CtrlZStopsTheWholeJobAndAContinueToKorventAloneContinuesIt) {
  ASSERT_EQ(mkfifo(mail.file("calls.txt.go").c_str(), 0600), 0);
  start(
      "#!/bin/sh\n"
      "echo started >> \"$KORVENT_TEST_RECORD\"\n"
      "sh -c 'echo $$ > \"$KORVENT_TEST_RECORD.child\"; read line < \"$KORVENT_TEST_RECORD.go\"; "
      "echo child >> \"$KORVENT_TEST_RECORD\"'\n"
      "echo done >> \"$KORVENT_TEST_RECORD\"\n");
  ASSERT_TRUE(k->wait_for([&] { return pid_in("calls.txt.child") > 0; }));
  pid_t child = pid_in("calls.txt.child");
  k->send("\x1a");  // the terminal's suspend character, in the link program's line mode
  ASSERT_TRUE(k->wait_for([&] { return k->stopped(); })) << "korvent stops with its job";
  EXPECT_EQ(e2e::process_state(child), 'T') << "the program's child stopped too";
  kill(k->korvent_pid(), SIGCONT);
  ASSERT_TRUE(k->wait_for([&] { return e2e::process_state(child) != 'T'; }))
      << "a continue to korvent alone continues the whole job";
  std::ofstream(mail.file("calls.txt.go")) << "go\n";
  EXPECT_TRUE(k->wait_for([&] { return mail.read("calls.txt") == "started\nchild\ndone\n"; }));
  k->resume();  // fg: the screen again
  EXPECT_TRUE(k->wait_text(5, 39, "Meyer"));
  k->esc();
  EXPECT_EQ(WEXITSTATUS(k->wait_exit()), 0);
}

// A directory whose path is longer than the kernel takes whole (PATH_MAX) holds the mail
// processor's files: they are read, and the link program started, all the same.
TEST(Faults, AMailDirectoryOfAnyLengthWorks) {
  MailDir mail({"2:24/1.0 Meier"});
  std::string path = mail.path();
  int dir = open(path.c_str(), O_PATH | O_DIRECTORY);
  ASSERT_GE(dir, 0);
  const std::string part(200, 'd');
  while (path.size() < 5000) {
    ASSERT_EQ(mkdirat(dir, part.c_str(), 0755), 0);
    int next = openat(dir, part.c_str(), O_PATH | O_DIRECTORY);
    close(dir);
    ASSERT_GE(dir = next, 0);
    path += "/" + part;
  }
  for (const char* file : {"DAVRO.ND", "KORVENT.ANS", "KORVENT.HLP", "davlnk.exe"}) {
    std::string bytes = mail.read(file);
    int out = openat(dir, file, O_WRONLY | O_CREAT | O_EXCL, 0755);
    ASSERT_GE(out, 0) << file;
    ASSERT_EQ(write(out, bytes.data(), bytes.size()), static_cast<ssize_t>(bytes.size()));
    close(out);
  }
  close(dir);
  Korvent k(Korvent::Options{.davro = path,
                             .extra_env = {"KORVENT_TEST_RECORD=" + mail.file("calls.txt")}});
  ASSERT_TRUE(k.wait_main_screen()) << k.row_text(1);
  k.send("m");
  ASSERT_TRUE(k.wait_text(5, 39, "Meier"));
  k.send(e2e::kF10);
  ASSERT_TRUE(k.wait_for([&] { return mail.calls().size() == 1; }));
  EXPECT_EQ(mail.calls()[0].back(), "/n2:24/1.0");
}

// korvent with its log of link runs in the mail directory.
Korvent::Options logged_in(const MailDir& mail) {
  return Korvent::Options{.davro = mail.path(), .extra_env = {"XDG_STATE_HOME=" + mail.path()}};
}

std::string link_log(const MailDir& mail) { return mail.read("korvent/links.log"); }

// The run is logged too, with the program's own end and korvent's: a fault's signal sent from
// outside included (a fault of korvent's own could not wait for that).
TEST(Faults, EveryEndingSignalDuringTheLinkProgramIsPassedOnAndTheRunLogged) {
  for (int sig : {SIGTERM, SIGHUP, SIGUSR1, SIGALRM, SIGXCPU, SIGPWR, SIGIO, SIGSTKFLT, SIGSYS,
                  SIGTRAP, SIGSEGV, SIGBUS, SIGRTMIN + 1}) {
    MailDir mail({"2:240/1.0 Meyer"});
    mail.write("davlnk.exe",
               "#!/bin/sh\n"
               "trap 'echo ended >> \"$KORVENT_TEST_RECORD\"; exit 0' TERM HUP\n"
               "echo started >> \"$KORVENT_TEST_RECORD\"\n"
               "while :; do sleep 0.05; done\n");
    Korvent k(logged_in(mail));
    ASSERT_TRUE(k.wait_main_screen());
    k.send("m");
    k.send(e2e::kF10);
    ASSERT_TRUE(k.wait_for([&] { return mail.read("calls.txt") == "started\n"; }));
    kill(k.korvent_pid(), sig);
    int status = k.wait_exit();
    ASSERT_TRUE(WIFSIGNALED(status)) << sig;
    EXPECT_EQ(WTERMSIG(status), sig);
    EXPECT_EQ(mail.read("calls.txt"), "started\nended\n")
        << sig << ": the link program ended first";
    std::string log = link_log(mail);
    EXPECT_NE(log.find("\tStatus 0 (korvent beendet durch Signal " + std::to_string(sig) + ")\t"),
              std::string::npos)
        << sig << ": " << log;
    EXPECT_EQ(std::count(log.begin(), log.end(), '\n'), 1) << log;
    EXPECT_TRUE(e2e::same_attributes(k.attributes_now(), k.attributes_at_start())) << sig;
  }
}

TEST(Faults, ALinkProgramThatOutlivesKorventIsLoggedAsStillRunning) {
  MailDir mail({"2:240/1.0 Meyer"});
  mail.write("davlnk.exe",
             "#!/bin/sh\n"
             "trap '' TERM\n"
             "echo started >> \"$KORVENT_TEST_RECORD\"\n"
             "while [ ! -e \"$KORVENT_TEST_RECORD.go\" ]; do sleep 0.05; done\n");
  Korvent k(logged_in(mail));
  ASSERT_TRUE(k.wait_main_screen());
  k.send("m");
  k.send(e2e::kF10);
  ASSERT_TRUE(k.wait_for([&] { return mail.read("calls.txt") == "started\n"; }));
  kill(k.korvent_pid(), SIGTERM);
  int status = k.wait_exit();
  mail.write("calls.txt.go", "");
  ASSERT_TRUE(WIFSIGNALED(status));
  EXPECT_EQ(WTERMSIG(status), SIGTERM);
  EXPECT_NE(link_log(mail).find("\tl\xC3\xA4uft noch (korvent beendet durch Signal 15)\t"),
            std::string::npos)
      << link_log(mail);
}

// A FIFO where the log should be would hold korvent up for good in open(), in key mode with
// the interrupt key off: the log is left out, and korvent goes on.
TEST(Faults, AFifoAsTheLogIsLeftOut) {
  MailDir mail({"2:240/1.0 Meyer"});
  std::filesystem::create_directories(mail.file("korvent"));
  ASSERT_EQ(mkfifo(mail.file("korvent/links.log").c_str(), 0600), 0);
  Korvent k(logged_in(mail));
  ASSERT_TRUE(k.wait_main_screen());
  k.send("m");
  ASSERT_TRUE(k.wait_text(5, 39, "Meyer"));
  std::size_t before_link = k.output().size();
  k.send(e2e::kF10);
  ASSERT_TRUE(k.wait_for([&] { return mail.calls().size() == 1; }));
  ASSERT_TRUE(k.wait_terminal_back(before_link));
  k.esc();
  EXPECT_EQ(WEXITSTATUS(k.wait_exit()), 0);
}

TEST(Faults, AStopFromOutsideDuringTheLinkProgramStopsTheJobAndWritesNothing) {
  MailDir mail({"2:240/1.0 Meyer"});
  mail.write("davlnk.exe",
             "#!/bin/sh\n"
             "echo $$ >> \"$KORVENT_TEST_RECORD\"\n"
             "while [ ! -e \"$KORVENT_TEST_RECORD.go\" ]; do sleep 0.05; done\n");
  Korvent k(mail.path());
  ASSERT_TRUE(k.wait_main_screen());
  k.send("m");
  ASSERT_TRUE(k.wait_text(5, 39, "Meyer"));
  k.settle();
  std::size_t before_link = k.output().size();
  k.send(e2e::kF10);
  ASSERT_TRUE(k.wait_for([&] { return !mail.read("calls.txt").empty(); }));
  pid_t child = std::stoi(mail.read("calls.txt"));
  // Only korvent itself gets the signal, not its process group, so the script stops only if
  // korvent passes the stop on.
  kill(k.korvent_pid(), SIGTSTP);
  ASSERT_TRUE(k.wait_for([&] { return k.stopped(); }));
  EXPECT_TRUE(k.wait_for([&] { return e2e::process_state(child) == 'T'; }))
      << "the job stops as one";
  k.settle();
  // Row 999 is held at the last line by a terminal; the search starts at before_link, so output
  // from before F10 does not count.
  EXPECT_EQ(k.output().find("\x1b[999;1H", before_link), std::string::npos)
      << "nothing written over the link program's screen";
  k.resume();
  ASSERT_TRUE(k.wait_for([&] { return e2e::process_state(child) != 'T'; }));
  // This is the file the script's loop waits for. It is made only after the script has been seen
  // running again, so the stop and the resume both fall within the link program's run.
  mail.write("calls.txt.go", "");
  EXPECT_TRUE(k.wait_terminal_back(before_link));
  EXPECT_TRUE(k.running());
  k.esc();
  EXPECT_EQ(WEXITSTATUS(k.wait_exit()), 0);
}

// The non-blocking flag belongs to the open terminal, not to one process, so what the script sets
// on its output still holds for korvent after the script has ended.
TEST(Faults, ALinkProgramThatLeavesTheTerminalNonBlockingTakesNoOutputAway) {
  MailDir mail({"2:240/1.0 Meyer", "2:240/2.0 Mohr"});
  mail.write("davlnk.exe",
             "#!/bin/sh\n"
             "perl -MFcntl -e 'fcntl(STDOUT, F_SETFL, fcntl(STDOUT, F_GETFL, 0) | O_NONBLOCK)'\n"
             "echo done >> \"$KORVENT_TEST_RECORD\"\n");
  Korvent k(mail.path());
  ASSERT_TRUE(k.wait_main_screen());
  k.send("m");
  ASSERT_TRUE(k.wait_text(5, 39, "Meyer"));
  std::size_t before_link = k.output().size();
  k.send(e2e::kF10);
  ASSERT_TRUE(k.wait_for([&] { return mail.read("calls.txt") == "done\n"; }));
  ASSERT_TRUE(k.wait_terminal_back(before_link));  // keys typed before that are dropped
  k.send(e2e::kRight);
  ASSERT_TRUE(k.wait_text(5, 39, "Mohr"));
  for (int fd : {0, 1}) {
    std::string info = e2e::read_file("/proc/" + std::to_string(k.korvent_pid()) + "/fdinfo/" +
                                      std::to_string(fd));
    std::size_t flags = info.find("flags:");
    ASSERT_NE(flags, std::string::npos);
    // The flags are in octal after a label of six characters, and strtol skips the tab between.
    // With O_NONBLOCK as 04000, a value of 04002 would fail and 02 passes.
    long value = std::strtol(info.c_str() + flags + 6, nullptr, 8);
    EXPECT_EQ(value & O_NONBLOCK, 0) << "descriptor " << fd << " blocks again";
  }
  k.esc();
  EXPECT_EQ(WEXITSTATUS(k.wait_exit()), 0);
}

// The terminal reads slowly: korvent's writes stall part-way through frames full of line
// drawing (the C locale draws lines with the DEC set), and a signal cuts one short.
TEST(Faults, ASignalThatCutsAWriteShortLeavesTheTerminalClean) {
  const std::string tail = "\x18\x1b(B\x1b[?2004l\x1b[?1006l\x1b[?1000l\x1b[25;1H\x1b[0m\r\n";
  for (int frames : {40, 41, 90}) {
    MailDir mail({"2:240/1.0 Meyer"});
    Korvent k(Korvent::Options{.davro = mail.path(), .utf8 = false});
    ASSERT_TRUE(k.wait_main_screen());
    k.settle();
    for (int i = 0; i < frames; ++i) {
      k.send("\rN");  // to the menu and back: the whole screen each time, unread
    }
    std::this_thread::sleep_for(std::chrono::milliseconds(300));
    kill(k.korvent_pid(), SIGTERM);
    int status = k.wait_exit(10000);
    ASSERT_TRUE(WIFSIGNALED(status)) << frames;
    const std::string& out = k.output();
    ASSERT_GE(out.size(), tail.size());
    EXPECT_EQ(out.substr(out.size() - tail.size()), tail)
        << frames
        << ": a cut sequence ended, G0 in ASCII, the modes off, the cursor below the screen, plain "
           "colours";
    EXPECT_LT(out.rfind("\x1b(0"), out.rfind("\x1b(B")) << frames;
  }
}

TEST(Faults, TooLittleMemoryForTheNodeFileIsReported) {
  if (e2e::kSanitized) {
    GTEST_SKIP() << "no address space limit under the sanitizer";
  }
  MailDir mail;
  // The shift is done in off_t because 4 << 30 does not fit in an int.
  make_sparse(mail.file("DAVRO.ND"), off_t{4} << 30);  // 8 million records
  Outcome run = run_without_terminal({"DAVRO=" + mail.path()}, 256UL << 20);
  EXPECT_EQ(exit_code(run), 1);
  EXPECT_EQ(run.out, "Speicher Allokierfehler!\n");
  EXPECT_EQ(run.err, "");
}

// The nodes are put in order where they lie: a million of them need no memory beyond their
// records (57 MB) once the first screen is up, and korvent goes on to its keys.
TEST(Faults, AMillionNodesArePutInOrderInTheMemoryOfTheirRecords) {
  if (e2e::kSanitized) {
    GTEST_SKIP() << "no address space limit under the sanitizer";
  }
  MailDir mail;
  make_sparse(mail.file("DAVRO.ND"), off_t{512} << 20);  // a million records
  // Room for korvent (a few MB) and the records, not for a second copy of their order.
  Korvent k(Korvent::Options{
      .davro = mail.path(),
      .wrapper = {"/usr/bin/prlimit", "--as=" + std::to_string(64UL << 20), "--"}});
  ASSERT_TRUE(k.wait_main_screen());
  k.esc();  // the first key waits for the order
  int status = k.wait_exit(20000);
  ASSERT_TRUE(WIFEXITED(status));
  EXPECT_EQ(WEXITSTATUS(status), 0);
  EXPECT_EQ(k.output().find("Allokierfehler"), std::string::npos);
}

TEST(Faults, ADataFileOfAnotherSizeIsRefusedUnread) {
  for (const char* file : {"KORVENT.ANS", "KORVENT.HLP"}) {
    MailDir mail({"2:24/1.0 Meier"});
    make_sparse(mail.file(file), off_t{1} << 30);
    // Reading a gigabyte would not fit in this limit: only a refusal unread gets through.
    Outcome run = run_without_terminal({"DAVRO=" + mail.path()}, e2e::kSanitized ? 0 : 256UL << 20);
    EXPECT_EQ(exit_code(run), 1) << file;
    EXPECT_EQ(run.out, std::string("Kann nicht starten ") + file + " wurde veraendert!\n");
  }
}

}  // namespace
