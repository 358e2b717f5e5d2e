#include "core/nodefile.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <string>
#include <vector>

#include "console/text.h"
#include "core/paths.h"
#include "fixtures.h"

namespace {

std::string name_of(int i) { return akt[i].name.data(); }

TEST(NodeFile, TwoRecordsGiveTwoNodesWithKeyAndAddress) {
  load_node_bytes(node_record(2, 240, 1, 0, "Beta") +
                  node_record(65535, 65535, 65535, 65535, "Alpha"));
  ASSERT_EQ(node_nr, 2);
  EXPECT_EQ(name_of(0), "Alpha");
  EXPECT_STREQ(akt[0].key.data(), "65535655356553565535");
  EXPECT_STREQ(akt[0].aka.data(), "65535:65535/65535.65535");
  EXPECT_STREQ(akt[1].key.data(), "00002002400000100000");
  EXPECT_STREQ(akt[1].aka.data(), "2:240/1.0");
}

TEST(NodeFile, EmptyFileAndTrailingPartialRecordGiveNoExtraNode) {
  load_node_bytes("");
  EXPECT_EQ(node_nr, 0);
  EXPECT_TRUE(aindex.empty());
  load_node_bytes(node_record(1, 2, 3, 4, "Whole") + std::string(300, 'x'));
  ASSERT_EQ(node_nr, 1);
  EXPECT_EQ(name_of(0), "Whole");
}

TEST(NodeFile, LineEndAndEndOfFileBytesAreData) {
  // Address words 2, 2573 (0D 0A), 1, 0, and a 1A inside the name.
  std::string record = node_record(2, 0x0A0D, 1, 0,
                                   "A\x1A"
                                   "B");
  load_node_bytes(record + node_record(3, 0x1A1A, 0, 0, "Z"));
  ASSERT_EQ(node_nr, 2);
  EXPECT_STREQ(akt[0].aka.data(), "2:2573/1.0");
  EXPECT_EQ(name_of(0),
            "A\x1A"
            "B");
  EXPECT_STREQ(akt[1].aka.data(), "3:6682/0.0");
}

TEST(NodeFile, NameKeepsAll37BytesAndEndsAtAZeroByte) {
  std::string full(37, 'N');
  std::string cut = "Fuenf";
  cut += '\0';
  cut += "hidden";
  load_node_bytes(node_record(1, 1, 1, 0, full) + node_record(1, 1, 2, 0, cut));
  ASSERT_EQ(node_nr, 2);
  EXPECT_EQ(name_of(0), "Fuenf");
  EXPECT_EQ(name_of(1), full);
}

TEST(NodeFile, SortsByUnsignedBytesThenByAddress) {
  load_nodes_from({{"2:1/3.0",
                    "\x81"
                    "ber"},
                   {"2:1/2.0", "zulu"},
                   {"2:1/9.0", "Meier"},
                   {"2:1/1.0", "Meier"},
                   {"2:1/5.0", "MEIER"},
                   {"2:1/4.0", "ab"},
                   {"2:1/6.0", "AC"}});
  const std::string order[] = {
      "AC", "MEIER", "Meier", "Meier", "ab", "zulu", std::string("\x81") + "ber"};
  ASSERT_EQ(node_nr, 7);
  for (int i = 0; i < node_nr; ++i) {
    EXPECT_EQ(name_of(i), order[i]) << i;
  }
  EXPECT_STREQ(akt[2].aka.data(), "2:1/1.0") << "equal names in address order";
  EXPECT_STREQ(akt[3].aka.data(), "2:1/9.0");
}

TEST(NodeFile, IndexIsInAddressOrderWithBackLinks) {
  load_nodes_from({{"2:249/1.0", "D"},
                   {"2:24/10.0", "B"},
                   {"2:240/1.0", "C"},
                   {"2:24/1.0", "A"},
                   {"2:24/1.0", "Same address"},
                   {"1:1/1.0", "E"}});
  ASSERT_EQ(node_nr, 6);
  for (int i = 1; i < node_nr; ++i) {
    EXPECT_LE(compare_text(aindex[i - 1].key.data(), aindex[i].key.data()), 0);
  }
  std::vector<bool> seen(node_nr, false);
  for (int i = 0; i < node_nr; ++i) {
    EXPECT_STREQ(aindex[i].key.data(), akt[aindex[i].nr].key.data());
    seen[aindex[i].nr] = true;
    EXPECT_STREQ(aindex[akt[i].apos].key.data(), akt[i].key.data());
  }
  EXPECT_EQ(std::count(seen.begin(), seen.end(), true), node_nr);
  EXPECT_STREQ(akt[aindex[0].nr].aka.data(), "1:1/1.0");
  // The two nodes at 2:24/1.0 share the first of their two index positions.
  EXPECT_EQ(akt[0].apos, 1);
  EXPECT_EQ(akt[5].apos, 1);
  EXPECT_EQ(name_of(5), "Same address");
}

TEST(NodeFile, LoadsFarMoreThan512Records) {
  std::string bytes;
  for (unsigned i = 0; i < 2000; ++i) {
    bytes += node_record(2, i, 0, 0, "Node " + std::to_string(i));
  }
  load_node_bytes(bytes);
  EXPECT_EQ(node_nr, 2000);
  EXPECT_EQ(aindex.size(), 2000U);
}

TEST(Paths, DirectoryAlwaysEndsInABackslash) {
  const std::pair<const char*, const char*> cases[] = {{"C:\\MAIL", "C:\\MAIL\\"},
                                                       {"C:\\MAIL\\", "C:\\MAIL\\"},
                                                       {"", "\\"},
                                                       {"C:/MAIL/", "C:/MAIL/\\"},
                                                       {"/var/fido", "/var/fido\\"}};
  for (const auto& [value, want] : cases) {
    EXPECT_EQ(make_pfad(value), want);
  }
  EXPECT_EQ(host_path("/nonexistent/dir\\DAVRO.ND"), "/nonexistent/dir/DAVRO.ND");
}

}  // namespace
