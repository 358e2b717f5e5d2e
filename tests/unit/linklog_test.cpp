/*
 * Checks where the link log lives, how text is escaped for it and how lines are added. The first
 * two tests only compare strings. The last one takes a path from link_log_path, has
 * append_log_line create folders and file below a temporary directory, and reads back the contents
 * and permission bits.
 */
#include "model/linklog.h"

#include <gtest/gtest.h>
#include <sys/stat.h>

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

}  // namespace
