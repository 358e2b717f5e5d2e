// Start-up failures: each message, its stream and status 1, with nothing drawn.
#include <fcntl.h>
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdio>
#include <string>
#include <vector>

#include "harness.h"

namespace {

using e2e::Outcome;
using e2e::run_without_terminal;

// Runs korvent as a child process against a prepared mail directory and compares its exit status,
// standard output and standard error with exact texts. Most tests damage or rename files in an
// e2e::MailDir, pass its path as DAVRO to run_without_terminal and check the Outcome. With no
// terminal, a run that passes the loading checks ends at "Not a terminal.", so that line also
// proves that the files were accepted. The two tests that need a terminal use e2e::Korvent
// instead. exit_code turns the raw wait status into a number, with -1 for a child ended by a
// signal, so a crash matches no expected status.
int exit_code(const Outcome& run) { return WIFEXITED(run.status) ? WEXITSTATUS(run.status) : -1; }

TEST(Startup, EnvironmentAndNodeFileFailuresGoToStandardError) {
  e2e::MailDir mail({"2:24/1.0 Meier"});
  // Far beyond the 255 bytes Linux allows one name, so opening the node file fails with "File name
  // too long" rather than as a missing file.
  std::string long_dir(10000, 'd');
  struct Case {
    std::vector<std::string> env;
    std::string err;
  };
  // The first line shows DAVRO's value as given plus a backslash and the name; the korvent line
  // shows the path really tried, with a slash. A trailing slash is kept, hence "/\DAVRO.ND" and
  // then "//DAVRO.ND". With DAVRO unset there is no path, so no second line.
  const Case cases[] = {
      {{}, "Umgebungsvariable DAVRO nicht gefunden.\n\n"},
      {{"DAVRO="}, "Datei \\DAVRO.ND nicht gefunden.\n\nkorvent: DAVRO ist gesetzt, aber leer\n"},
      {{"DAVRO=/nonexistent/mail"},
       "Datei /nonexistent/mail\\DAVRO.ND nicht gefunden.\n\n"
       "korvent: /nonexistent/mail/DAVRO.ND: nicht vorhanden\n"},
      {{"DAVRO=/nonexistent/mail/"},
       "Datei /nonexistent/mail/\\DAVRO.ND nicht gefunden.\n\n"
       "korvent: /nonexistent/mail//DAVRO.ND: nicht vorhanden\n"},
      {{"DAVRO=/" + long_dir},
       "Datei /" + long_dir + "\\DAVRO.ND nicht gefunden.\n\nkorvent: /" + long_dir +
           "/DAVRO.ND: File name too long\n"},
  };
  for (const Case& c : cases) {
    Outcome run = run_without_terminal(c.env);
    EXPECT_EQ(exit_code(run), 1);
    EXPECT_EQ(run.err, c.err);
    EXPECT_EQ(run.out, "");
  }
}

TEST(Startup, NodeFileThatIsADirectoryIsNotFound) {
  e2e::MailDir mail;
  // The file has to go first: mkdir fails on a name that exists.
  unlink(mail.file("DAVRO.ND").c_str());
  mkdir(mail.file("DAVRO.ND").c_str(), 0755);
  Outcome run = run_without_terminal({"DAVRO=" + mail.path()});
  EXPECT_EQ(exit_code(run), 1);
  EXPECT_EQ(run.err, "Datei " + mail.path() + "\\DAVRO.ND nicht gefunden.\n\nkorvent: " +
                         mail.file("DAVRO.ND") + ": keine gewöhnliche Datei\n");
}

// Names that differ only in case are one file to DOS: two of them, and korvent cannot choose.
TEST(Startup, TwoNamesThatDifferOnlyInCaseAreSaidSo) {
  e2e::MailDir mail({"2:24/1.0 Meier"});
  // Both copies get the bytes of a good node file, so only the names can cause the refusal.
  std::string node_file = mail.read("DAVRO.ND");
  // The exact name must be gone too, leaving just the two variants to choose between.
  unlink(mail.file("DAVRO.ND").c_str());
  // Written first but expected second in the message: the list is in byte order, where capitals
  // precede small letters.
  mail.write("davro.nd", node_file);
  mail.write("DAVRO.nd", node_file);
  Outcome run = run_without_terminal({"DAVRO=" + mail.path()});
  EXPECT_EQ(exit_code(run), 1);
  EXPECT_EQ(run.err, "Datei " + mail.path() +
                         "\\DAVRO.ND nicht gefunden.\n\nkorvent: " + mail.file("DAVRO.ND") +
                         ": mehrere Namen, die sich nur in Groß- und Kleinschreibung "
                         "unterscheiden: DAVRO.nd davro.nd\n");
}

TEST(Startup, DataFileFailuresGoToStandardOutput) {
  const std::string screen = e2e::read_file(std::string(KORVENT_DATA_DIR) + "/KORVENT.ANS");
  const std::string help = e2e::read_file(std::string(KORVENT_DATA_DIR) + "/KORVENT.HLP");
  std::string screen_changed = screen;
  // Flipping a bit changes the byte whatever it held and keeps the length, so a check of the size
  // alone would miss it.
  screen_changed[100] ^= 0x01;
  std::string help_changed = help;
  help_changed[200] ^= 0x20;
  const std::string screen_refused = "Kann nicht starten KORVENT.ANS wurde veraendert!\n";
  const std::string help_refused = "Kann nicht starten KORVENT.HLP wurde veraendert!\n";
  struct Case {
    const char* what;
    const char* file;
    std::string bytes;  // "" with make_dir: a directory; "MISSING": removed
    bool make_dir;
    std::string out;  // for a file not found, its why line follows: ": " and this
    // Left out by the cases where the file opens but its content is refused; these print a single
    // line.
    std::string why{};
  };
  const std::string not_found = "File nicht gefunden!\n";
  // An empty file counts as changed, not as missing, and so does a truncated one.
  const Case cases[] = {
      {"screen missing", "KORVENT.ANS", "MISSING", false, not_found, "nicht vorhanden"},
      {"help missing", "KORVENT.HLP", "MISSING", false, not_found, "nicht vorhanden"},
      {"screen a directory", "KORVENT.ANS", "", true, not_found, "keine gewöhnliche Datei"},
      {"screen empty", "KORVENT.ANS", "", false, screen_refused},
      {"help empty", "KORVENT.HLP", "", false, help_refused},
      {"screen changed", "KORVENT.ANS", screen_changed, false, screen_refused},
      {"help changed", "KORVENT.HLP", help_changed, false, help_refused},
      {"screen truncated", "KORVENT.ANS", screen.substr(0, screen.size() - 100), false,
       screen_refused},
      {"help truncated", "KORVENT.HLP", help.substr(0, help.size() / 2), false, help_refused},
  };
  for (const Case& c : cases) {
    // A new directory for each case, so that one case's damage cannot cause the next one's
    // message.
    e2e::MailDir mail({"2:24/1.0 Meier"});
    unlink(mail.file(c.file).c_str());
    // Tested before bytes, because the directory case and the empty-file case both carry "" there.
    if (c.make_dir) {
      mkdir(mail.file(c.file).c_str(), 0755);
    } else if (c.bytes != "MISSING") {
      mail.write(c.file, c.bytes);
    }
    Outcome run = run_without_terminal({"DAVRO=" + mail.path()});
    EXPECT_EQ(exit_code(run), 1) << c.what;
    // For "screen missing" this gives "korvent: ", the path of KORVENT.ANS and ": nicht
    // vorhanden", expected right after "File nicht gefunden!".
    std::string why = c.why.empty() ? "" : "korvent: " + mail.file(c.file) + ": " + c.why + "\n";
    EXPECT_EQ(run.out, c.out + why) << c.what;
    EXPECT_EQ(run.err, "") << c.what;
  }
}

TEST(Startup, BadScreenFileIsReportedBeforeTheHelpFile) {
  e2e::MailDir mail;
  // Both files are bad, so the exact comparison below shows the order of the checks and that the
  // first failure ends the run.
  mail.write("KORVENT.ANS", "x");
  mail.write("KORVENT.HLP", "y");
  Outcome run = run_without_terminal({"DAVRO=" + mail.path()});
  EXPECT_EQ(run.out, "Kann nicht starten KORVENT.ANS wurde veraendert!\n");
}

TEST(Startup, LastByteOfAShippedFileDoesNotCount) {
  e2e::MailDir mail;
  std::string help = mail.read("KORVENT.HLP");
  // The premise depends on the file's length: 120 bytes give 119 % 64 = 55 and pass, 121 give 56
  // and stop here. An empty file stops here too, since 0 - 1 wraps round to a remainder of 63, so
  // back() is never called on an empty string.
  ASSERT_LE((help.size() - 1) % 64, 55U) << "the shipped help file's last byte is ignored";
  help.back() = 'X';
  mail.write("KORVENT.HLP", help);
  Outcome run = run_without_terminal({"DAVRO=" + mail.path()});
  EXPECT_EQ(run.out, "");
  EXPECT_EQ(run.err, "Not a terminal.\n") << "both files accepted, then the terminal test";
}

TEST(Startup, RedirectedInputIsRefusedAfterEverythingLoaded) {
  e2e::MailDir mail({"2:24/1.0 Meier"});
  // With the trailing slash the joined path holds "//", which the system reads as one slash.
  for (const std::string& davro : {mail.path(), mail.path() + "/"}) {
    Outcome run = run_without_terminal({"DAVRO=" + davro});
    EXPECT_EQ(exit_code(run), 1);
    EXPECT_EQ(run.err, "Not a terminal.\n");
    EXPECT_EQ(run.out, "");
  }
  std::string big;
  // 100,000 records of 512 bytes make a file of 51,200,000 bytes.
  for (int i = 0; i < 100000; ++i) {
    std::string record(512, '\0');
    record[0] = 2;
    // Low byte first: i = 258 is stored as 2, 1. Two bytes hold no more than 65535, so i = 65536
    // writes the same record as i = 0 and the file contains duplicates, which must load as well.
    record[2] = static_cast<char>(i & 0xFF);
    record[3] = static_cast<char>(i >> 8);
    // Replaces four bytes by four, so the record keeps its 512 bytes.
    record.replace(8, 4, "Node");
    big += record;
  }
  mail.write("DAVRO.ND", big);
  Outcome run = run_without_terminal({"DAVRO=" + mail.path()});
  EXPECT_EQ(exit_code(run), 1);
  EXPECT_EQ(run.err, "Not a terminal.\n") << "100,000 records load";
}

TEST(Startup, HelpAndVersionNeedNothingElseAndOtherArgumentsAreIgnored) {
  for (const char* asked : {"--help", "-h"}) {
    // No DAVRO is passed, so the answer cannot depend on a mail directory.
    Outcome help = run_without_terminal({}, 0, {asked});
    EXPECT_EQ(exit_code(help), 0) << asked;
    // rfind with position 0 can match at the very start alone, which makes this a prefix test; the
    // text after the usage lines may change freely.
    EXPECT_EQ(help.out.rfind("Aufruf: korvent [--no-mouse] [--top-left] [--no-log] "
                             "[--terminal-palette]\n"
                             "       korvent -h | --help\n"
                             "       korvent -V | --version\n",
                             0),
              0U)
        << help.out;
    EXPECT_NE(help.out.find("DAVRO"), std::string::npos);
    EXPECT_EQ(help.err, "");
  }
  for (const char* asked : {"--version", "-V"}) {
    // The plain argument in front shows that the option is found in a later place too.
    Outcome version = run_without_terminal({}, 0, {"extra", asked});
    EXPECT_EQ(exit_code(version), 0) << asked;
    EXPECT_EQ(version.out, "korvent " KORVENT_VERSION "\nLizenz: MIT\n");
  }
  e2e::MailDir mail({"2:24/1.0 Meier"});
  // A lone "-" is a plain argument, and after "--" even "-x" is one. "--no-l" is accepted as the
  // start of --no-log, which it fits but --no-mouse does not.
  for (const auto& args :
       {std::vector<std::string>{"anything", "-"}, std::vector<std::string>{"--", "-x"},
        std::vector<std::string>{"--no-l"}}) {
    Outcome other = run_without_terminal({"DAVRO=" + mail.path()}, 0, args);
    EXPECT_EQ(exit_code(other), 1) << args[0];
    EXPECT_EQ(other.err, "Not a terminal.\n") << args[0] << ": arguments change nothing";
  }
}

// An answer that cannot be written is a failure, as for the tools: a full disk, a closed pipe.
TEST(Startup, HelpAndVersionThatCannotBeWrittenFail) {
  for (const char* asked : {"--help", "-V"}) {
    // The order of the redirections matters: standard error is joined to the pipe first, then
    // standard output alone moves to /dev/full, where every write fails for lack of space. The
    // other way round both would go there and the pipe would stay empty.
    std::string command = std::string(KORVENT_BIN) + " " + asked + " 2>&1 >/dev/full";
    std::FILE* pipe = popen(command.c_str(), "r");
    ASSERT_NE(pipe, nullptr);
    char said[256] = {};
    std::size_t n = std::fread(said, 1, sizeof said - 1, pipe);
    // pclose waits for the shell and returns a wait status, so the pipe has to be read before it.
    int status = pclose(pipe);
    EXPECT_EQ(WEXITSTATUS(status), 1) << asked;
    EXPECT_EQ(std::string(said, n), "korvent: Standardausgabe: No space left on device\n") << asked;
  }
}

// A mistyped option is named, not dropped: --nolog would otherwise log, -v start the screen.
TEST(Startup, AnOptionKorventDoesNotHaveIsAnError) {
  e2e::MailDir mail({"2:24/1.0 Meier"});
  // Each case pairs the arguments with the one to be named: options are checked after a plain
  // argument and after a valid option, and a value given to --no-log is named along with it.
  const std::pair<std::vector<std::string>, std::string> cases[] = {
      {{"--nolog"}, "--nolog"},
      {{"-v"}, "-v"},
      {{"file", "-x"}, "-x"},
      {{"--no-log=yes"}, "--no-log=yes"},
      {{"--no-log", "--bogus"}, "--bogus"},
  };
  for (const auto& [args, named] : cases) {
    Outcome run = run_without_terminal({"DAVRO=" + mail.path()}, 0, args);
    // Status 2 sets a wrong call apart from the 1 of a failed start, which this good mail
    // directory would otherwise give for want of a terminal.
    EXPECT_EQ(exit_code(run), 2) << named;
    EXPECT_EQ(run.err, "korvent: unbekannte Option " + named + " (korvent --help zeigt alle)\n");
    EXPECT_EQ(run.out, "") << named;
  }
}

// A terminal that can show no screen is told so in one line, not sent the screen's sequences.
TEST(Startup, ADumbTerminalIsRefused) {
  e2e::MailDir mail({"2:24/1.0 Meier"});
  e2e::Korvent k(e2e::Korvent::Options{.davro = mail.path(), .extra_env = {"TERM=dumb"}});
  int status = k.wait_exit();
  ASSERT_TRUE(WIFEXITED(status));
  EXPECT_EQ(WEXITSTATUS(status), 1);
  // Comparing the whole output proves that no escape sequence went out before or after the line.
  // It ends in \r\n because it comes through a terminal, unlike the piped runs above.
  EXPECT_EQ(k.output(),
            "Dieses Terminal (TERM=dumb) kann den Bildschirm von korvent nicht zeigen.\r\n");
}

// A mail directory copied from DOS: the four names in whatever case it had.
TEST(Startup, ANameInAnyCaseIsFoundAsDosFoundIt) {
  e2e::MailDir mail({"2:240/1.0 Meyer"});
  // The first pair is spelt out because the list's element type is deduced from it; the bare
  // braces after it take that type.
  for (auto [from, to] : {std::pair{"DAVRO.ND", "davro.nd"},
                          {"KORVENT.ANS", "Korvent.Ans"},
                          {"KORVENT.HLP", "korvent.hlp"},
                          {"davlnk.exe", "DAVLNK.EXE"}}) {
    ASSERT_EQ(rename(mail.file(from).c_str(), mail.file(to).c_str()), 0) << from;
  }
  e2e::Korvent k(mail.path());
  ASSERT_TRUE(k.wait_main_screen());
  k.send("m");
  ASSERT_TRUE(k.wait_text(5, 39, "Meyer"));
  // Taken before F10 goes out, so that everything the link run adds lies past this mark.
  std::size_t before_link = k.output().size();
  k.send(e2e::kF10);
  // The assertion also guards the indexing below, which needs a recorded call.
  ASSERT_TRUE(k.wait_for([&] { return mail.calls().size() == 1; }));
  // The program is started by the name found on disk, in capitals, not by the usual small letters.
  EXPECT_EQ(mail.calls()[0][0], mail.path() + "/DAVLNK.EXE");
  ASSERT_TRUE(k.wait_terminal_back(before_link));  // keys typed before that are dropped
  k.esc();
  EXPECT_EQ(WEXITSTATUS(k.wait_exit()), 0);
}

}  // namespace
