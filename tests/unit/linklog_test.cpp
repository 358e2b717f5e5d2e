#include "model/linklog.h"

#include <fcntl.h>
#include <gtest/gtest.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <unistd.h>

#include <csignal>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>

namespace {

TEST(LinkLog, LivesWhereTheXdgRulesSay) {
  EXPECT_EQ(link_log_path("/state", "/home/op"), "/state/korvent/links.log");
  EXPECT_EQ(link_log_path(nullptr, "/home/op"), "/home/op/.local/state/korvent/links.log");
  EXPECT_EQ(link_log_path("", "/home/op"), "/home/op/.local/state/korvent/links.log");
  EXPECT_EQ(link_log_path("state", "/home/op"), "/home/op/.local/state/korvent/links.log")
      << "a relative XDG_STATE_HOME is ignored";
  EXPECT_EQ(link_log_path(nullptr, nullptr), "");
  EXPECT_EQ(link_log_path(nullptr, "relative"), "");
}

TEST(LinkLog, ControlBytesTabsAndBackslashesAreEscaped) {
  EXPECT_EQ(log_escaped("Meier"), "Meier");
  EXPECT_EQ(log_escaped("Evil\x1b]0;T\x07"), "Evil\\x1B]0;T\\x07");
  // The backslash is doubled so that a literal \x09 in a name stays distinct from an escaped tab.
  EXPECT_EQ(log_escaped("a\tb\\c\x7f"), "a\\x09b\\\\c\\x7F");
  EXPECT_EQ(log_escaped("Müller"), "Müller") << "UTF-8 stays";
}

TEST(LinkLog, LinesAreAppendedToAPrivateFileInAPrivateFolder) {
  char pattern[] = "/tmp/korvent-log-XXXXXX";
  std::string base = mkdtemp(pattern);
  // Neither state nor korvent exists yet, so the first append has to create both.
  std::string path = link_log_path((base + "/state").c_str(), nullptr);
  EXPECT_TRUE(append_log_line(path, "first"));
  EXPECT_TRUE(append_log_line(path, "second"));
  std::ifstream in(path);
  std::stringstream text;
  text << in.rdbuf();
  EXPECT_EQ(text.str(), "first\nsecond\n");
  struct stat info {};
  ASSERT_EQ(stat(path.c_str(), &info), 0);
  // The mask drops the file type bits and leaves the permissions.
  EXPECT_EQ(info.st_mode & 0777, 0600U);
  ASSERT_EQ(stat((base + "/state/korvent").c_str(), &info), 0);
  EXPECT_EQ(info.st_mode & 0777, 0700U);

  std::ofstream(base + "/file") << "x";  // a file where the folder should be
  EXPECT_FALSE(append_log_line(base + "/file/korvent/links.log", "lost"));
  EXPECT_FALSE(append_log_line("", "nowhere"));
  std::filesystem::remove_all(base);
}

std::string read_whole(const std::string& path) {
  std::ifstream in(path);
  std::stringstream text;
  text << in.rdbuf();
  return text.str();
}

// A disk that fills up part-way through a line: the piece written is taken back, so that the
// next line starts a line of its own. A size limit makes the write short as a full disk does.
TEST(LinkLog, ALineIsWholeOrAbsent) {
  char pattern[] = "/tmp/korvent-log-XXXXXX";
  std::string base = mkdtemp(pattern);
  std::string path = base + "/links.log";
  ASSERT_TRUE(append_log_line(path, "first"));
  rlimit was{};
  ASSERT_EQ(getrlimit(RLIMIT_FSIZE, &was), 0);
  rlimit tight = was;
  tight.rlim_cur = 10;
  auto* previous = std::signal(SIGXFSZ, SIG_IGN);
  ASSERT_EQ(setrlimit(RLIMIT_FSIZE, &tight), 0);
  bool written = append_log_line(path, "second, cut short");
  ASSERT_EQ(setrlimit(RLIMIT_FSIZE, &was), 0);
  std::signal(SIGXFSZ, previous);
  EXPECT_FALSE(written);
  EXPECT_EQ(read_whole(path), "first\n") << "the piece is taken back";
  EXPECT_TRUE(append_log_line(path, "third"));
  EXPECT_EQ(read_whole(path), "first\nthird\n");
  std::filesystem::remove_all(base);
}

// Only a regular file is a log: a FIFO and a symbolic link get nothing (a FIFO without a reader,
// which would block the open for good, is shown end to end).
TEST(LinkLog, NothingButARegularFileIsWritten) {
  char pattern[] = "/tmp/korvent-log-XXXXXX";
  std::string base = mkdtemp(pattern);
  std::string fifo = base + "/fifo.log";
  ASSERT_EQ(mkfifo(fifo.c_str(), 0600), 0);
  int reader = open(fifo.c_str(), O_RDONLY | O_NONBLOCK);
  ASSERT_GE(reader, 0);
  EXPECT_FALSE(append_log_line(fifo, "read by someone"));
  char got[64];
  EXPECT_LE(read(reader, got, sizeof got), 0) << "nothing reached the reader";
  close(reader);
  std::ofstream(base + "/real.log") << "kept\n";
  ASSERT_EQ(symlink("real.log", (base + "/link.log").c_str()), 0);
  EXPECT_FALSE(append_log_line(base + "/link.log", "through a link"));
  EXPECT_EQ(read_whole(base + "/real.log"), "kept\n");
  std::filesystem::remove_all(base);
}

}  // namespace
