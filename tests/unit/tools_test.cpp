/*
 * Runs the built command-line tools as a user would, through the shell, and compares their output,
 * exit status and files with what is expected. Each test works in its own temporary directory,
 * which the fixture makes and removes. run() starts a command and collects what it prints, and
 * slurp() reads back the files a tool wrote.
 */
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cstdio>
#include <fstream>
#include <sstream>
#include <string>

#include "model/datafiles.h"

namespace {

struct Result {
  int status;
  std::string out;
};

// Reads to the end of the output before pclose, which waits for the command. The status is the raw
// wait status, not the exit code: 0 still means success, but an exit code of 1 arrives as 256. In
// a pipeline, 2>&1 covers the last command only.
Result run(const std::string& command) {
  Result result{-1, ""};
  std::FILE* pipe = popen((command + " 2>&1").c_str(), "r");
  char chunk[4096];
  std::size_t n = 0;
  while ((n = std::fread(chunk, 1, sizeof chunk, pipe)) > 0) {
    result.out.append(chunk, n);
  }
  result.status = pclose(pipe);
  return result;
}

std::string tool(const char* name) { return std::string(KORVENT_TOOLS_DIR) + "/" + name; }

std::string slurp(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  std::stringstream buffer;
  buffer << in.rdbuf();
  return buffer.str();
}

class Tools : public ::testing::Test {
 protected:
  std::string dir;
  void SetUp() override {
    // An array and not a pointer to a literal, because mkdtemp writes the chosen name over the
    // X's.
    char pattern[] = "/tmp/korvent-tools-XXXXXX";
    dir = mkdtemp(pattern);
  }
  void TearDown() override { run("rm -rf '" + dir + "'"); }
};

TEST_F(Tools, DigestPrintsTheBuiltInValuesOfTheShippedFiles) {
  std::string data = KORVENT_DATA_DIR;
  Result r = run(tool("korvent-digest") + " " + data + "/KORVENT.ANS " + data + "/KORVENT.HLP");
  EXPECT_EQ(r.status, 0);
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
  EXPECT_NE(r.status, 0) << "a directory has no digest";
}

TEST_F(Tools, NodeListRoundTripsThroughANodeFile) {
  // Comment and blank lines make no record, a CR before the line feed is dropped, and names
  // differing only in case are both kept. 65535 and 37 characters are the largest values accepted;
  // BadLineIsReportedAndNoFileIsLeft tries larger ones.
  std::string list =
      "# comment\n"
      "2:24/1.0 Meier\n"
      "\n"
      "2:24/10.0 MEIER\r\n"
      "65535:65535/65535.65535 Größte Adresse\n"
      "1:1/1.0 " +
      std::string(37, 'L') + "\n";
  // The temporary stream closes at the end of the statement, so the list is on disk before the
  // tool reads it.
  std::ofstream(dir + "/list.txt") << list;
  Result r = run(tool("korvent-nodes") + " make " + dir + "/N.ND < " + dir + "/list.txt");
  ASSERT_EQ(r.status, 0) << r.out;
  std::string file = slurp(dir + "/N.ND");
  EXPECT_EQ(file.size(), 4U * 512U);
  // The third record starts at 2 * 512 = 1024 and its name 8 bytes in. ö and ß take one byte each
  // here, so "Größte " is 7 bytes.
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
  // Without the g flag sed turns only the first space into a tab, the one after the address;
  // spaces inside names stay.
  Result want = run("grep -v -e '^#' -e '^$' " + sample + " | sed 's/ /\\t/'");
  EXPECT_EQ(r.out, want.out);
  // Two empty outputs would also compare equal, so the listing must have some length.
  EXPECT_GT(r.out.size(), 100U);
}

TEST_F(Tools, BadLineIsReportedAndNoFileIsLeft) {
  // The line number counts every input line, comments included. In the first two cases a good line
  // comes before the bad one, so the failure strikes after a node has been accepted.
  const std::pair<std::string, std::string> cases[] = {
      {"2:24/1.0 ok\n2:24 broken\n", "line 2"},
      {"2:24/1.0 ok\n2:24/70000.0 too big\n", "line 2"},
      {"2:24/1.0 " + std::string(38, 'x') + "\n", "line 1"},
      {"# c\n2:24/1.0 Euro €\n", "line 2"},
  };
  for (const auto& [list, where] : cases) {
    std::ofstream(dir + "/bad.txt") << list;
    Result r = run(tool("korvent-nodes") + " make " + dir + "/B.ND < " + dir + "/bad.txt");
    EXPECT_NE(r.status, 0);
    EXPECT_NE(r.out.find(where), std::string::npos) << r.out;
    EXPECT_NE(access((dir + "/B.ND").c_str(), F_OK), 0);
    // Neither the target nor its .tmp companion may remain after a failed run.
    EXPECT_NE(access((dir + "/B.ND.tmp").c_str(), F_OK), 0);
  }
}

}  // namespace
