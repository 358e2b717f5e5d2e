/*
 * Runs the built korvent-digest and korvent-nodes programs through the shell and compares exit
 * status, output and the files left behind with exact expectations. Tests share the Tools fixture:
 * it makes a directory, the test writes its input there, hands a command line to run() and reads
 * files back with slurp() or state_of(). Node lists go in as text through `make` and come back
 * through `list`, so many tests check one with the other. InPlace adds a second user to the
 * fixture, for writes to a file that the writer does not own. Tests that need root, extra programs
 * or several seconds skip themselves.
 */
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <sstream>
#include <string>

#include "model/datafiles.h"

namespace {

// status holds what pclose returns, a wait status and not the exit code: exit code 1 reads as 256
// and 2 as 512. It is -1 until the pipe is closed.
struct Result {
  int status;
  std::string out;
};

// popen gives the text to a shell, so pipes, redirections and && work in it. The added 2>&1
// belongs to the last command of the text only: in `a | b` the standard error of a is not
// captured. A caller that wants one stream alone puts the command in parentheses and redirects
// inside them.
Result run(const std::string& command) {
  Result result{-1, ""};
  std::FILE* pipe = popen((command + " 2>&1").c_str(), "r");
  char chunk[4096];
  std::size_t n = 0;
  while ((n = std::fread(chunk, 1, sizeof chunk, pipe)) > 0) {
    // Appended by length, so zero bytes in the output are kept.
    result.out.append(chunk, n);
  }
  // pclose waits for the shell to end, so the files a command wrote can be read once run() has
  // returned.
  result.status = pclose(pipe);
  return result;
}

// The path goes into commands without quotes, so it has to be one the shell reads as a single
// word.
std::string tool(const char* name) { return std::string(KORVENT_TOOLS_DIR) + "/" + name; }

// scripts/test.sh --quick leaves out what takes seconds of one core.
bool quick_run() {
  // Only emptiness is tested: KORVENT_QUICK=0 asks for the quick run too, while KORVENT_QUICK=
  // does not.
  const char* quick = std::getenv("KORVENT_QUICK");
  return quick != nullptr && *quick != '\0';
}

// Reads without newline translation. A file that cannot be opened gives an empty string, so a
// missing file and an empty one look alike to the caller.
std::string slurp(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  std::stringstream buffer;
  buffer << in.rdbuf();
  return buffer.str();
}

// Gives each test an empty directory of its own, which is why tests can compare `ls -A` with a
// full list of names. A fixture derived from this one has to call this SetUp before it uses dir.
class Tools : public ::testing::Test {
 protected:
  std::string dir;
  void SetUp() override {
    // mkdtemp writes the chosen name over the X's, so this has to be a writable array and not a
    // pointer to a literal.
    char pattern[] = "/tmp/korvent-tools-XXXXXX";
    dir = mkdtemp(pattern);
  }
  // GoogleTest calls this after a failed ASSERT or a skip as well. rm removes links as links, so
  // what a test linked to outside the directory stays.
  void TearDown() override { run("rm -rf '" + dir + "'"); }
};

TEST_F(Tools, DigestPrintsTheBuiltInValuesOfTheShippedFiles) {
  std::string data = KORVENT_DATA_DIR;
  Result r = run(tool("korvent-digest") + " " + data + "/KORVENT.ANS " + data + "/KORVENT.HLP");
  EXPECT_EQ(r.status, 0);
  // A line is the digest, two blanks and the name as it was given. The expected values are the
  // constants in model/datafiles.h, so a data file changed without its constant fails here.
  EXPECT_EQ(r.out, std::string(kShippedScreen.digest) + "  " + data + "/KORVENT.ANS\n" +
                       std::string(kShippedHelp.digest) + "  " + data + "/KORVENT.HLP\n");
  EXPECT_EQ(kShippedScreen.digest.size(), 40U);
  EXPECT_EQ(kShippedHelp.digest.size(), 40U);
  EXPECT_EQ(kShippedScreen.size, slurp(data + "/KORVENT.ANS").size());
  EXPECT_EQ(kShippedHelp.size, slurp(data + "/KORVENT.HLP").size());
  std::ofstream empty(dir + "/empty");
  empty.close();
  r = run(tool("korvent-digest") + " " + dir + "/empty");
  EXPECT_EQ(r.out, "(no digest: empty file)  " + dir + "/empty\n");
  r = run(tool("korvent-digest") + " " + dir);
  EXPECT_EQ(r.status, 256) << "a directory has no digest";
  EXPECT_EQ(r.out, "korvent-digest: " + dir + ": Is a directory\n");
  // With - the data comes from standard input, and the dash is printed in place of a name.
  r = run(tool("korvent-digest") + " - < " + data + "/KORVENT.ANS");
  EXPECT_EQ(r.out, std::string(kShippedScreen.digest) + "  -\n");
  r = run(tool("korvent-digest") + " " + dir + "/missing");
  EXPECT_EQ(r.out, "korvent-digest: " + dir + "/missing: No such file or directory\n");
}

TEST_F(Tools, HelpVersionAndUsage) {
  struct Case {
    std::string command;
    int status;  // as the shell gives it
    std::string starts;
  };
  const Case cases[] = {
      {tool("korvent-digest") + " --help", 0, "usage: korvent-digest FILE...\n"},
      {tool("korvent-digest") + " --version", 0, "korvent-digest " KORVENT_VERSION "\n"},
      {tool("korvent-digest"), 2, "usage: korvent-digest FILE...\n"},
      {tool("korvent-digest") + " --frobnicate x", 2,
       "korvent-digest: unknown option --frobnicate\nusage:"},
      {tool("korvent-nodes") + " --help", 0, "usage: korvent-nodes make OUT < LIST\n"},
      {tool("korvent-nodes") + " --version", 0, "korvent-nodes " KORVENT_VERSION "\n"},
      {tool("korvent-nodes"), 2, "usage: korvent-nodes make OUT < LIST\n"},
      {tool("korvent-nodes") + " sort x", 2, "usage: korvent-nodes make OUT < LIST\n"},
  };
  for (const Case& c : cases) {
    Result r = run(c.command);
    // An exit code of 2 is expected as 2 * 256 = 512.
    EXPECT_EQ(r.status, c.status * 256) << c.command;
    // With position 0, rfind tries a match at the very start only: 0 means the output begins with
    // the text, npos that it does not.
    EXPECT_EQ(r.out.rfind(c.starts, 0), 0U) << c.command << ": " << r.out;
  }
  // Standard error is dropped inside the group, before run() joins the streams, so text found here
  // came from standard output.
  Result help = run("(" + tool("korvent-nodes") + " --help 2>/dev/null)");
  EXPECT_NE(help.out.find("list FILE"), std::string::npos) << "on standard output";
}

TEST_F(Tools, ListSaysWhenTheFileEndsInAPartialRecord) {
  // The unnamed stream is destroyed at the end of the statement, which flushes and closes the file
  // before the next command reads it.
  std::ofstream(dir + "/list.txt") << "2:24/1.0 Meier\n";
  ASSERT_EQ(run(tool("korvent-nodes") + " make " + dir + "/N.ND < " + dir + "/list.txt").status, 0);
  // One record of 512 bytes and 100 more make 612: `list` prints the whole record, warns about the
  // rest and still exits with 0.
  std::ofstream(dir + "/N.ND", std::ios::app) << std::string(100, 'x');
  Result r = run("(" + tool("korvent-nodes") + " list " + dir + "/N.ND 2>/dev/null)");
  EXPECT_EQ(r.status, 0);
  EXPECT_EQ(r.out, "2:24/1.0\tMeier\n");
  // The order of the redirections matters: standard error takes over the pipe first, then standard
  // output is sent away. The other way round both would be lost.
  r = run("(" + tool("korvent-nodes") + " list " + dir + "/N.ND 2>&1 >/dev/null)");
  EXPECT_EQ(r.out,
            "korvent-nodes: " + dir +
                "/N.ND: the last 100 bytes are no whole record of 512 bytes and are ignored\n");
  r = run(tool("korvent-nodes") + " list " + dir + "/none.ND");
  EXPECT_EQ(r.status, 256);
  EXPECT_EQ(r.out, "korvent-nodes: " + dir + "/none.ND: No such file or directory\n");
}

// Named files are opened as korvent opens its own: never blocking, regular files only; "-" stays
// standard input. `timeout` would end a tool that blocked or never stopped (status 124).
TEST_F(Tools, ADeviceOrAFifoIsRefusedAtOnce) {
  // Nothing opens the other end of this fifo, so a plain open for reading would wait. The timeout
  // would then give 124 * 256 = 31744 instead of 256.
  ASSERT_EQ(mkfifo((dir + "/fifo").c_str(), 0600), 0);
  const struct {
    std::string command;
    std::string named;
  } cases[] = {
      {tool("korvent-nodes") + " list /dev/zero", "korvent-nodes: /dev/zero"},
      {tool("korvent-nodes") + " list " + dir + "/fifo", "korvent-nodes: " + dir + "/fifo"},
      {tool("korvent-digest") + " /dev/zero", "korvent-digest: /dev/zero"},
      {tool("korvent-digest") + " " + dir + "/fifo", "korvent-digest: " + dir + "/fifo"},
  };
  for (const auto& c : cases) {
    Result r = run("timeout 10 " + c.command);
    EXPECT_EQ(r.status, 256) << c.command << ": " << r.out;
    EXPECT_EQ(r.out, c.named + ": not a regular file\n") << c.command;
  }
  Result dir_given = run(tool("korvent-digest") + " " + dir);
  EXPECT_EQ(dir_given.out, "korvent-digest: " + dir + ": Is a directory\n");
  Result piped = run("printf abc | " + tool("korvent-digest") + " -");
  EXPECT_EQ(piped.status, 0) << piped.out;
}

TEST_F(Tools, NodeListRoundTripsThroughANodeFile) {
  // Six lines become four records: the comment and the blank line are dropped, and the carriage
  // return does not become part of the name. The addresses include the largest value of each part,
  // and the last name has 37 characters, the most that `make` takes.
  std::string list =
      "# comment\n"
      "2:24/1.0 Meier\n"
      "\n"
      "2:24/10.0 MEIER\r\n"
      "65535:65535/65535.65535 Größte Adresse\n"
      "1:1/1.0 " +
      std::string(37, 'L') + "\n";
  std::ofstream(dir + "/list.txt") << list;
  Result r = run(tool("korvent-nodes") + " make " + dir + "/N.ND < " + dir + "/list.txt");
  ASSERT_EQ(r.status, 0) << r.out;
  std::string file = slurp(dir + "/N.ND");
  EXPECT_EQ(file.size(), 4U * 512U);
  // Records keep the order of the list, so 512 * 2 is the start of the third, and its name begins
  // 8 bytes in. In code page 850 ö and ß are one byte each: "Größte " takes 7 bytes here and 9 in
  // UTF-8.
  EXPECT_EQ(file.substr(512 * 2 + 8, 7), "Gr\x94\xE1te ") << "stored in code page 850";
  r = run(tool("korvent-nodes") + " list " + dir + "/N.ND");
  EXPECT_EQ(r.out,
            "2:24/1.0\tMeier\n2:24/10.0\tMEIER\n65535:65535/65535.65535\tGrößte Adresse\n"
            "1:1/1.0\t" +
                std::string(37, 'L') + "\n");
}

TEST_F(Tools, SampleListRoundTrips) {
  std::string sample = std::string(KORVENT_DATA_DIR) + "/../sample/nodes.txt";
  Result r = run(tool("korvent-nodes") + " make " + dir + "/S.ND < " + sample);
  ASSERT_EQ(r.status, 0) << r.out;
  r = run(tool("korvent-nodes") + " list " + dir + "/S.ND");
  // The expectation is made from the sample itself. sed has no g flag, so only the first blank of
  // a line, the one after the address, becomes a tab; blanks within names stay.
  Result want = run("grep -v -e '^#' -e '^$' " + sample + " | sed 's/ /\\t/'");
  EXPECT_EQ(r.out, want.out);
  // Two empty outputs would be equal as well; this makes sure that there was something to compare.
  EXPECT_GT(r.out.size(), 100U);
}

TEST_F(Tools, BadLineIsReportedWithItsLineAndReasonAndNoFileIsLeft) {
  const std::pair<std::string, std::string> cases[] = {
      {"2:24/1.0 ok\n2:24 broken\n", ":2: expected '/' after the address's net"},
      {"2:24/1.0 ok\n2:24/70000.0 too big\n", ":2: the address's node is larger than 65535"},
      {"x:24/1.0 a\n", ":1: the address has no zone where a number belongs"},
      {"2:240/1 Name\n", ":1: the address has no point (zone:net/node.point: .0 for the node"},
      {"2:240/1. Name\n", ":1: the address has no point where a number belongs"},
      {"2 240/1.0 Name\n", ":1: expected ':' after the address's zone"},
      {"\xEF\xBB\xBF\xEF\xBB\xBF"
       "2:24/1.0 a\n",
       ":1: the address has no zone"},
      {"2:24/1.0x a\n", ":1: expected a blank between the address and the name"},
      {"2:24/1.0 " + std::string(38, 'x') + "\n", ":1: the name is longer than 37 characters"},
      {"# c\n2:24/1.0 Euro €\n",
       ":2: the name has a character that code page 850 cannot hold: U+20AC"},
      {"2:24/1.0 M\xfcller\n", ":1: the name is not valid UTF-8"},
      {std::string("2:24/1.0 A\0B\n", 13), ":1: the name holds a zero byte"},
      {"2:24/1.0\n", ":1: an address without a name"},
      {"2:24/1.0 \n", ":1: an address without a name"},
  };
  for (const auto& [list, where] : cases) {
    // Opening for writing empties the file, so no text of the case before is left in it.
    std::ofstream(dir + "/bad.txt") << list;
    Result r = run(tool("korvent-nodes") + " make " + dir + "/B.ND < " + dir + "/bad.txt");
    EXPECT_NE(r.status, 0);
    EXPECT_NE(r.out.find("korvent-nodes: (standard input)" + where), std::string::npos) << r.out;
    // `ls -A` shows names with a leading dot too, so neither B.ND nor a hidden temporary file can
    // go unnoticed.
    EXPECT_EQ(run("ls -A " + dir).out, "bad.txt\n") << "no file left behind";
  }
}

// Windows editors start a UTF-8 file with a byte-order mark; it is no part of the first node.
// One run names every bad line, the first thirty of them, then how many more; an address
// that comes twice is named with the line it first came on, and the list is still made.
TEST_F(Tools, MakeNamesEveryBadLineAndEachAddressThatComesTwice) {
  std::string list = "2:24/1.0 Good\n";
  for (int i = 0; i < 40; ++i) {
    list += "bad " + std::to_string(i) + "\n";
  }
  std::ofstream(dir + "/bad.txt") << list;
  Result r = run(tool("korvent-nodes") + " make " + dir + "/B.ND < " + dir + "/bad.txt");
  EXPECT_EQ(r.status, 256);
  EXPECT_EQ(std::count(r.out.begin(), r.out.end(), '\n'), 31) << r.out;
  EXPECT_NE(r.out.find(":2: the address has no zone"), std::string::npos);
  EXPECT_NE(r.out.find(":31: the address has no zone"), std::string::npos);
  EXPECT_EQ(r.out.find(":32: the address has no zone"), std::string::npos) << "thirty named";
  EXPECT_NE(r.out.find("korvent-nodes: (standard input): 10 more bad lines\n"), std::string::npos);
  EXPECT_EQ(run("ls -A " + dir).out, "bad.txt\n") << "no file left behind";

  std::ofstream(dir + "/twice.txt") << "2:24/1.0 A\n2:24/2.0 B\n2:24/1.0 C\n";
  r = run(tool("korvent-nodes") + " make " + dir + "/T.ND < " + dir + "/twice.txt");
  EXPECT_EQ(r.status, 0);
  // A repeated address is only a notice: the status stays 0, and the list below still has all
  // three nodes in their first order.
  EXPECT_EQ(r.out, "korvent-nodes: (standard input):3: the same address as on line 1; both kept\n");
  EXPECT_EQ(run(tool("korvent-nodes") + " list " + dir + "/T.ND").out,
            "2:24/1.0\tA\n2:24/2.0\tB\n2:24/1.0\tC\n");
}

TEST_F(Tools, AByteOrderMarkAtTheListsStartIsSkipped) {
  // The literal is split after the mark because a 2 right behind \xBF would be read as one more
  // hex digit of the escape.
  std::ofstream(dir + "/bom.txt") << "\xEF\xBB\xBF"
                                     "2:24/1.0 M\xC3\xBCller\r\n2:24/2.0 Two\r\n";
  Result r = run(tool("korvent-nodes") + " make " + dir + "/N.ND < " + dir + "/bom.txt");
  ASSERT_EQ(r.status, 0) << r.out;
  EXPECT_EQ(run(tool("korvent-nodes") + " list " + dir + "/N.ND").out,
            "2:24/1.0\tM\xC3\xBCller\n2:24/2.0\tTwo\n");
}

TEST_F(Tools, OptionsAnywhereDashForTheStandardStreamsAndDoubleDashEndsThem) {
  std::ofstream(dir + "/list.txt") << "2:24/1.0 Meier\n";
  const std::string list = " < " + dir + "/list.txt";
  const std::string nodes = tool("korvent-nodes");
  const std::string digest = tool("korvent-digest");
  ASSERT_EQ(run(nodes + " make " + dir + "/N.ND" + list).status, 0);
  struct Case {
    std::string command;
    int status;  // as the shell gives it
    std::string starts;
  };
  // The third case sends the binary node file through a pipe, from `make -` to `list -`. The empty
  // text in the case with `digest --` matches any output, so that case checks the status alone.
  const Case cases[] = {
      {"echo x | " + nodes + " make --help", 0, "usage: korvent-nodes"},
      {nodes + " list " + dir + "/N.ND --version", 0, "korvent-nodes " KORVENT_VERSION},
      {nodes + " make -" + list + " | " + nodes + " list -", 0, "2:24/1.0\tMeier\n"},
      {nodes + " list -- " + dir + "/N.ND", 0, "2:24/1.0\tMeier\n"},
      {nodes + " list -x " + dir + "/N.ND", 2, "korvent-nodes: unknown option -x\nusage:"},
      {digest + " -x " + dir + "/N.ND", 2, "korvent-digest: unknown option -x\nusage:"},
      {digest + " -- " + dir + "/N.ND", 0, ""},
      {digest + " " + dir + "/N.ND --version", 0, "korvent-digest " KORVENT_VERSION},
  };
  for (const Case& c : cases) {
    // The command runs inside dir, so a file wrongly made under a relative name such as --help
    // would land where the checks below look for it.
    Result r = run("cd " + dir + " && " + c.command);
    EXPECT_EQ(r.status, c.status * 256) << c.command << ": " << r.out;
    EXPECT_EQ(r.out.rfind(c.starts, 0), 0U) << c.command << ": " << r.out;
  }
  EXPECT_NE(access((dir + "/--help").c_str(), F_OK), 0) << "no file named --help";
  EXPECT_NE(access((dir + "/-").c_str(), F_OK), 0) << "no file named -";
}

TEST_F(Tools, EveryToolFailsWhenItsOutputCannotBeWritten) {
  std::ofstream(dir + "/list.txt") << "2:24/1.0 Meier\n";
  ASSERT_EQ(run(tool("korvent-nodes") + " make " + dir + "/N.ND < " + dir + "/list.txt").status, 0);
  // Short outputs such as the version belong here too: buffered text may meet the full device only
  // when it is flushed, after the printing itself seemed to work.
  const std::string commands[] = {
      tool("korvent-digest") + " " + dir + "/N.ND",
      tool("korvent-nodes") + " list " + dir + "/N.ND",
      tool("korvent-nodes") + " make - < " + dir + "/list.txt",
      tool("korvent-digest") + " --help",
      tool("korvent-nodes") + " --version",
  };
  for (const std::string& command : commands) {
    // Every write to /dev/full fails for lack of space. The parentheses keep the redirection to
    // standard output; without them the added 2>&1 would send the error message to /dev/full as
    // well, and nothing could be read here.
    Result r = run("(" + command + " > /dev/full)");
    EXPECT_EQ(r.status, 256) << command;
    EXPECT_NE(r.out.find(": standard output: No space left on device"), std::string::npos)
        << command << ": " << r.out;
  }
}

TEST_F(Tools, MakeNeverWritesThroughAPlantedName) {
  std::ofstream(dir + "/victim") << "precious";
  std::ofstream(dir + "/list.txt") << "2:24/1.0 Meier\n";
  // The link stands at the name a temporary file might plainly get. Opening it for writing would
  // empty victim; instead victim keeps its text and the link is still in the listing at the end.
  ASSERT_EQ(symlink((dir + "/victim").c_str(), (dir + "/out.nd.tmp").c_str()), 0);
  Result r = run(tool("korvent-nodes") + " make " + dir + "/out.nd < " + dir + "/list.txt");
  EXPECT_EQ(r.status, 0) << r.out;
  EXPECT_EQ(slurp(dir + "/victim"), "precious");
  EXPECT_EQ(slurp(dir + "/out.nd").size(), 512U);
  EXPECT_EQ(run("ls -A " + dir).out, "list.txt\nout.nd\nout.nd.tmp\nvictim\n")
      << "no temporary file left behind";
}

#if !defined(__SANITIZE_ADDRESS__)
// A length is no int: a file of 2 GiB and more has its digest like any other (a sparse file,
// which takes no room on disk), read in blocks within a small address space. The value is the
// one an implementation written apart, block by block from the description, gives.
TEST_F(Tools, DigestOfAFileOfMoreThanTwoGibibytes) {
  if (quick_run()) {
    GTEST_SKIP() << "seconds of digest: the full run takes it";
  }
  const std::string big = dir + "/big.bin";
  // truncate needs a file that exists: the left side of the comma creates it, the right side gives
  // its name. The length is 2 GiB and one byte, two more than the largest signed 32-bit number.
  ASSERT_EQ(truncate((std::ofstream(big), big.c_str()), 2147483649), 0);
  // ulimit -v counts in KiB, so the tool has about 100 MB and cannot hold or map the file as a
  // whole. The limit binds this shell and its children, not the test program.
  Result r = run("ulimit -v 100000 && " + tool("korvent-digest") + " " + big);
  EXPECT_EQ(r.status, 0) << r.out;
  EXPECT_EQ(r.out, "71da0cddfa629565a34fc6da1ac73e52ce67cbcc  " + big + "\n");
}
#endif

}  // namespace

namespace {

// What a file is as ls -l shows it: its mode bits and owner, and its bytes.
struct FileState {
  mode_t mode = 0;
  uid_t uid = 0;
  std::string bytes;
  // Defaulted, so a member added later is compared too.
  bool operator==(const FileState&) const = default;
};

// lstat describes a link itself while slurp reads what it points to, so pass a regular file to get
// a matching pair. For a missing path the zeroed info gives mode 0, owner 0 and no bytes.
FileState state_of(const std::string& path) {
  struct stat info {};
  lstat(path.c_str(), &info);
  return {info.st_mode, info.st_uid, slurp(path)};
}

TEST_F(Tools, MakeRefusesABrokenInputAndATargetThatIsNoRegularFileAndTouchesNothing) {
  std::string nodes = tool("korvent-nodes");
  std::string keep = dir + "/keep.nd";
  ASSERT_EQ(run("echo '2:24/1.0 Real' | " + nodes + " make " + keep).status, 0);
  FileState kept = state_of(keep);
  ASSERT_EQ(run("mkfifo " + dir + "/fifo").status, 0);
  ASSERT_EQ(symlink("nowhere/N.ND", (dir + "/dangling").c_str()), 0);
  struct Case {
    std::string command;
    std::string message;  // what standard error says, from its start
  };
  // The first three cases give a good target a broken input, the other four give a good list a
  // target that cannot be taken. `<&-` closes standard input, so reading it fails at once.
  // /dev/zero is one line without an end, so the tool has to stop at a length and not wait for a
  // newline.
  const Case cases[] = {
      {nodes + " make " + keep + " < /tmp", "korvent-nodes: (standard input): Is a directory\n"},
      {nodes + " make " + keep + " <&-", "korvent-nodes: (standard input): Bad file descriptor\n"},
      {nodes + " make " + keep + " < /dev/zero",
       "korvent-nodes: (standard input):1: the line is longer than any node line\n"},
      {"echo '2:24/2.0 Two' | " + nodes + " make " + dir + "/fifo",
       "korvent-nodes: " + dir + "/fifo: not a regular file (- writes standard output)\n"},
      {"echo '2:24/2.0 Two' | " + nodes + " make /dev/null",
       "korvent-nodes: /dev/null: not a regular file (- writes standard output)\n"},
      {"echo '2:24/2.0 Two' | " + nodes + " make " + dir,
       "korvent-nodes: " + dir + ": not a regular file (- writes standard output)\n"},
      {"echo '2:24/2.0 Two' | " + nodes + " make " + dir + "/dangling",
       "korvent-nodes: " + dir +
           "/dangling: a symbolic link to a file that does not exist; not written through\n"},
  };
  for (const Case& c : cases) {
    Result r = run(c.command);
    EXPECT_EQ(r.status, 256) << c.command;
    EXPECT_EQ(r.out, c.message) << c.command;
    EXPECT_EQ(state_of(keep), kept) << c.command << ": the target is untouched";
  }
  EXPECT_EQ(run("ls -A " + dir).out, "dangling\nfifo\nkeep.nd\n") << "no file left behind";
  // The listing shows names only; the file type tells that the fifo was not replaced by a regular
  // file of the same name.
  struct stat fifo {};
  ASSERT_EQ(lstat((dir + "/fifo").c_str(), &fifo), 0);
  EXPECT_TRUE(S_ISFIFO(fifo.st_mode));
}

TEST_F(Tools, MakeWritesThroughASymlinkAndKeepsTheTargetsModeAndOwner) {
  std::string nodes = tool("korvent-nodes");
  std::string file = dir + "/real.nd";
  ASSERT_EQ(run("echo '2:24/1.0 One' | " + nodes + " make " + file).status, 0);
  // The link's text is relative to the folder the link is in, not to the directory the tool runs
  // in.
  ASSERT_EQ(symlink("real.nd", (dir + "/link.nd").c_str()), 0);
  ASSERT_EQ(chmod(file.c_str(), 0600), 0);
  EXPECT_EQ(run("echo '2:24/2.0 Two' | " + nodes + " make " + dir + "/link.nd").status, 0);
  struct stat link {};
  ASSERT_EQ(lstat((dir + "/link.nd").c_str(), &link), 0);
  EXPECT_TRUE(S_ISLNK(link.st_mode)) << "the link stays a link";
  EXPECT_EQ(run(nodes + " list " + file).out, "2:24/2.0\tTwo\n") << "the file it names is written";
  // st_mode also holds the file type; the mask leaves the permission, set-id and sticky bits.
  EXPECT_EQ(state_of(file).mode & 07777, 0600U) << "the mode is kept";

  // The checks above still count: a failure among them fails the test even when the rest is
  // skipped.
  if (geteuid() != 0) {
    GTEST_SKIP() << "keeping another user's ownership is shown as root only";
  }
  // Another user's file in a folder both may write: as root the owner is kept; as that other
  // user, writing the root-owned file, the file is written in place and stays root's.
  ASSERT_EQ(chown(file.c_str(), 65534, 65534), 0);
  EXPECT_EQ(run("echo '2:24/3.0 Three' | " + nodes + " make " + file).status, 0);
  EXPECT_EQ(state_of(file).uid, 65534U);
  EXPECT_EQ(state_of(file).mode & 07777, 0600U);
  ASSERT_EQ(chown(file.c_str(), 0, 0), 0);
  ASSERT_EQ(chmod(file.c_str(), 0666), 0);
  // mkdtemp makes the directory for its owner alone, so without this the other user could not
  // reach the file at all.
  ASSERT_EQ(chmod(dir.c_str(), 0777), 0);
  Result other = run("echo '2:24/4.0 Four' | setpriv --reuid=65534 --regid=65534 --clear-groups " +
                     nodes + " make " + file);
  EXPECT_EQ(other.status, 0) << other.out;
  // An ordinary user cannot give a file to root. Had the tool put a new file in this one's place,
  // its owner would be 65534.
  EXPECT_EQ(state_of(file).uid, 0U) << "written in place, still root's";
  EXPECT_EQ(run(nodes + " list " + file).out, "2:24/4.0\tFour\n");
}

// A list of count nodes whose names say which list they come from.
std::string node_list(int count, const std::string& word) {
  // For example, a count of 2 with "Old" gives "2:24/1.0 Old 1" and "2:24/2.0 Old 2", each with
  // its newline. A count of 0 gives an empty list.
  std::string list;
  for (int i = 1; i <= count; ++i) {
    list.append("2:24/").append(std::to_string(i)).append(".0 ").append(word).append(" ");
    list.append(std::to_string(i)).append("\n");
  }
  return list;
}

// Another user's node file, written by someone who may write it but not own it: korvent-nodes
// must write it in place. Shown as root, who can be both users.
class InPlace : public Tools {
 protected:
  std::string nodes = tool("korvent-nodes");
  // Without groups of its own the other user has only the rights that a root-owned file grants to
  // everyone. The blank at the end lets a command follow directly.
  std::string as_other = "setpriv --reuid=65534 --regid=65534 --clear-groups ";
  void SetUp() override {
    // Has to come first: dir is empty until the base class has made the directory. A skip below
    // keeps the test body from running.
    Tools::SetUp();
    if (geteuid() != 0 || run("setpriv --version").status != 0) {
      GTEST_SKIP() << "writing another user's file is shown as root only, with setpriv";
    }
    ASSERT_EQ(chmod(dir.c_str(), 0777), 0);
    // At 512 bytes a record, the old list makes 400 * 512 = 204800 bytes (200 KiB) and the new one
    // 614400 (600 KiB), so writing the new list in place makes the file grow.
    std::ofstream(dir + "/old.txt") << node_list(400, "Old");
    std::ofstream(dir + "/new.txt") << node_list(1200, "New");
  }
  // In folder, the root-owned file N.ND holds the old list, writable by all.
  std::string old_file_in(const std::string& folder) {
    // Returns the command instead of running it, so that it can also be put into a longer script.
    // chmod sets the mode whatever the umask took away.
    return nodes + " make " + folder + "/N.ND < " + dir + "/old.txt && chmod 666 " + folder +
           "/N.ND";
  }
};

// The old file stays whole when the disk cannot hold both: room for the new one is reserved
// before the first old byte is written over.
TEST_F(InPlace, AFullDiskRefusesBeforeTheOldFileIsTouched) {
  // A copy of the new list beside the old file takes 200 + 600 = 800 of the 1024 KiB. Growing N.ND
  // itself to 600 KiB next to that copy would take 1200, which does not fit.
  std::string disk = dir + "/disk";
  ASSERT_EQ(mkdir(disk.c_str(), 0777), 0);
  // A disk of 1 MiB, in a mount namespace of its own: the old 200 KiB file and the new 600 KiB
  // one fit, but not a second copy of the new one.
  Result r = run("unshare -m sh -c 'mount -t tmpfs -o size=1m,mode=0777 none " + disk + " && " +
                 old_file_in(disk) + " && " + as_other + nodes + " make " + disk + "/N.ND < " +
                 dir + "/new.txt; echo status $?; " + nodes + " list " + disk + "/N.ND > " + dir +
                 "/after.txt; ls -A " + disk + "'");
  if (r.out.find("status") == std::string::npos) {
    GTEST_SKIP() << "no tmpfs of our own can be mounted here: " << r.out;
  }
  // Here the status is the plain exit code, because the inner shell prints it. The last line is
  // the listing of the disk: no temporary file is left on it.
  EXPECT_EQ(r.out, "korvent-nodes: " + disk +
                       "/N.ND: No space left on device; the file is as it was\nstatus 1\nN.ND\n");
  // The listing was saved outside the disk because the mount is seen only in its own namespace;
  // out here the folder is empty.
  std::string after = slurp(dir + "/after.txt");
  EXPECT_EQ(std::count(after.begin(), after.end(), '\n'), 400) << "the old file, whole";
  EXPECT_NE(after.find("\tOld 400\n"), std::string::npos);
}

// A signal at any step of the writing leaves the old file or the new one, each whole, and no
// unfinished file beside them: strace sends SIGINT as the Kth of the steps that write begins,
// for every K until one is past the last.
TEST_F(InPlace, ASignalAtAnyStepLeavesTheOldFileOrTheNewOneWhole) {
  if (run("strace -V").status != 0) {
    GTEST_SKIP() << "strace is needed to send a signal at a given step";
  }
  std::string file = dir + "/N.ND";
  ASSERT_EQ(run(old_file_in(dir)).status, 0);
  std::string old_bytes = slurp(file);
  // Writing to standard output gives the bytes that the finished file must have, to compare with
  // after each step.
  ASSERT_EQ(run(nodes + " make - < " + dir + "/new.txt > " + dir + "/new.bin").status, 0);
  std::string new_bytes = slurp(dir + "/new.bin");
  std::string steps = "write,pwrite64,fallocate,ftruncate,fsync,rename,unlink,close";
  // The leak check cannot run traced: it would end every run with a failure of its own.
  const std::string strace =
      "ASAN_OPTIONS=$ASAN_OPTIONS:detect_leaks=0 strace -f -qq -o /dev/null"
      " -e trace=" +
      steps + " -e inject=" + steps + ":signal=INT:when=";
  // strace comes before setpriv, so it keeps root's rights, and calls that setpriv makes before it
  // starts the tool are traced as well.
  const std::string make = " " + as_other + nodes + " make " + file + " < " + dir + "/new.txt";
  int new_after_signal = 0;
  int step = 1;
  // The bound ends the loop should no run ever finish unsignalled; the check after the loop then
  // fails.
  for (; step < 400; ++step) {
    std::string command = strace;
    command.append(std::to_string(step)).append(make);
    Result r = run(command);
    std::string bytes = slurp(file);
    EXPECT_TRUE(bytes == old_bytes || bytes == new_bytes)
        << "step " << step << ": " << bytes.size() << " bytes";
    EXPECT_EQ(state_of(file).uid, 0U) << "step " << step;
    EXPECT_EQ(run("ls -A " + dir).out, "N.ND\nnew.bin\nnew.txt\nold.txt\n") << "step " << step;
    if (r.status == 0) {
      break;  // past the last step: the signal was never sent
    }
    new_after_signal += bytes == new_bytes ? 1 : 0;
    // Each step has to start from the old file. Otherwise a run that changed nothing could not be
    // told from one that wrote the new list.
    if (bytes != old_bytes) {
      ASSERT_EQ(run(old_file_in(dir)).status, 0);
    }
  }
  EXPECT_LT(step, 400) << "the run ends unsignalled once K is past its steps";
  // Without this, a tool that dropped the new list at every signal would pass too.
  EXPECT_GT(new_after_signal, 0) << "a signal during the copy waits until it is whole";
}

// With fs.protected_symlinks (Debian's default), the kernel follows no link that another user
// planted in a sticky folder everyone may write: neither does korvent-nodes.
TEST_F(InPlace, ALinkPlantedInAStickyFolderIsNotFollowed) {
  // A system without this setting gives an empty string here and is skipped as well.
  if (slurp("/proc/sys/fs/protected_symlinks") != "1\n") {
    GTEST_SKIP() << "fs.protected_symlinks is off on this machine";
  }
  std::string sticky = dir + "/sticky";
  ASSERT_EQ(mkdir(sticky.c_str(), 01777), 0);
  // The umask may have taken bits from the mode given to mkdir; chmod sets them all.
  ASSERT_EQ(chmod(sticky.c_str(), 01777), 0);
  std::ofstream(dir + "/precious") << "precious";
  ASSERT_EQ(symlink("../precious", (sticky + "/trap.ND").c_str()), 0);
  // lchown changes the link itself, where chown would follow it to precious. The link's owner must
  // differ from both the folder's owner and the user who follows it, or the kernel would allow it.
  ASSERT_EQ(lchown((sticky + "/trap.ND").c_str(), 65534, 65534), 0);
  // If cat could follow the link, the kernel's rule would not be in force and the refusal below
  // would show nothing about it.
  ASSERT_NE(run("cat " + sticky + "/trap.ND").status, 0) << "the kernel refuses it to cat";
  Result r = run(nodes + " make " + sticky + "/trap.ND < " + dir + "/new.txt");
  EXPECT_EQ(r.status, 256);
  EXPECT_EQ(r.out, "korvent-nodes: " + sticky + "/trap.ND: Permission denied\n");
  EXPECT_EQ(slurp(dir + "/precious"), "precious");
  EXPECT_EQ(run("ls -A " + sticky).out, "trap.ND\n");
}

TEST_F(Tools, ListShowsControlBytesAsPicturesAndOptionsAreNamedAsGiven) {
  std::string nodes = tool("korvent-nodes");
  std::string file = dir + "/evil.nd";
  // The doubled backslashes leave \033 and \007 for the shell's printf, which turns them into the
  // escape and bell bytes. They come back as ← and •, the pictures of those bytes in the code
  // page.
  ASSERT_EQ(
      run("printf '2:24/1.0 Evil\\033]0;T\\007\\033[2J\\n' | " + nodes + " make " + file).status,
      0);
  EXPECT_EQ(run(nodes + " list " + file).out, "2:24/1.0\tEvil←]0;T•←[2J\n")
      << "no byte of the name reaches the terminal as a control";

  // In the case with `--help -x` the unknown option wins, although the request for help stands
  // before it.
  const std::pair<std::string, std::string> options[] = {
      {tool("korvent-digest") + " --version=1",
       "korvent-digest: option --version=1 takes no value\n"},
      {tool("korvent-digest") + " --help=x", "korvent-digest: option --help=x takes no value\n"},
      {tool("korvent-digest") + " --bogus", "korvent-digest: unknown option --bogus\n"},
      {tool("korvent-digest") + " --help -x", "korvent-digest: unknown option -x\n"},
      {nodes + " --version=2 list x", "korvent-nodes: option --version=2 takes no value\n"},
  };
  for (const auto& [command, message] : options) {
    Result r = run(command);
    EXPECT_EQ(r.status, 512) << command;
    // Compares the first line only, as the usage text may follow. Without a newline npos + 1 is 0,
    // so the output counts as empty and the check fails.
    EXPECT_EQ(r.out.substr(0, r.out.find('\n') + 1), message) << command;
  }
}

TEST_F(Tools, DigestOfAnEndlessInputIsAMessageNotACrash) {
#if defined(__SANITIZE_ADDRESS__)
  GTEST_SKIP() << "AddressSanitizer reserves more address space than the limit this test sets";
#endif
  if (quick_run()) {
    GTEST_SKIP() << "seconds of digest: the full run takes it";
  }
  // Within 100 MB of address space: read in blocks, the input ends where the digest's length
  // does, with a message.
  Result r = run("ulimit -v 100000; " + tool("korvent-digest") + " - < /dev/zero");
  // No timeout guards this command: it ends only because the tool itself stops at its longest
  // length.
  EXPECT_EQ(r.status, 256);
  EXPECT_EQ(r.out, "korvent-digest: -: longer than the digest can take (4 GiB)\n");
}

}  // namespace
