/*
 * Feeds made-up node records to the loader and checks the two tables that come out. akt holds the
 * nodes by name and then by address key; aindex holds the same nodes by key, with nr leading from
 * an index position to its node and apos from a node back to the first position with its key.
 * Fixed cases cover record cuts, name bytes and ties, and a random test compares whole tables with
 * a stable sort by cmp. The remaining tests cover cmp itself and the path helpers, which find a
 * file whatever the case of its name.
 */
#include "model/nodefile.h"

#include <gtest/gtest.h>
#include <sys/socket.h>
#include <unistd.h>

#include <algorithm>
#include <cstdio>
#include <cstring>
#include <random>
#include <string>
#include <vector>

#include "encoding/text.h"
#include "fixtures.h"
#include "model/paths.h"

namespace {

class NodeFile : public ::testing::Test {
 protected:
  // Signed, so that the int loops below compare without mixing signs; the files loaded here are
  // far too small to overflow it.
  int count() const { return static_cast<int>(t.akt.size()); }
  std::string name_of(int i) const { return t.akt[i].name.data(); }
  // The address key of the node at an index position.
  std::array<char, 21> key_at(int position) const { return t.akt[t.aindex[position].nr].key; }
  NodeTables t;
};

TEST_F(NodeFile, TwoRecordsGiveTwoNodesWithKeyAndAddress) {
  t = load_node_bytes(node_record(2, 240, 1, 0, "Beta") +
                      node_record(65535, 65535, 65535, 65535, "Alpha"));
  ASSERT_EQ(count(), 2);
  EXPECT_EQ(name_of(0), "Alpha");
  // The key is the four address numbers, five digits each with leading zeros, and so compares as
  // text in numeric order: 2:240/1.0 becomes 00002 00240 00001 00000. Alpha is the second record
  // but node 0, because akt is sorted by name.
  EXPECT_STREQ(t.akt[0].key.data(), "65535655356553565535");
  EXPECT_STREQ(t.akt[0].aka.data(), "65535:65535/65535.65535");
  EXPECT_STREQ(t.akt[1].key.data(), "00002002400000100000");
  EXPECT_STREQ(t.akt[1].aka.data(), "2:240/1.0");
}

TEST_F(NodeFile, EmptyFileAndTrailingPartialRecordGiveNoExtraNode) {
  t = load_node_bytes("");
  EXPECT_EQ(count(), 0);
  EXPECT_TRUE(t.aindex.empty());
  t = load_node_bytes(node_record(1, 2, 3, 4, "Whole") + std::string(300, 'x'));
  ASSERT_EQ(count(), 1);
  EXPECT_EQ(name_of(0), "Whole");
  // Records are read many at a time: whole reads' worth, with and without a partial one after.
  for (int records : {127, 128, 129, 256}) {
    for (std::size_t tail : {0, 1, 511}) {
      std::string bytes;
      for (int i = 0; i < records; ++i) {
        bytes += node_record(2, static_cast<unsigned>(i), 0, 0, "N");
      }
      // A tail of 0, 1 or 511 bytes falls short of a whole record, so the count must stay at the
      // number of whole ones wherever the last read happens to end.
      t = load_node_bytes(bytes + std::string(tail, 'x'));
      EXPECT_EQ(count(), records) << records << " + " << tail;
    }
  }
}

// A pipe or socket gives a record in pieces: what one read cuts, the next completes.
TEST_F(NodeFile, RecordsCutBetweenReadsArePutTogether) {
  std::string bytes;
  for (unsigned i = 0; i < 40; ++i) {
    bytes += node_record(2, i, 0, 0, "N" + std::to_string(i));
  }
  int ends[2];
  // A sequenced-packet socket keeps packet bounds, so one read returns at most one packet even
  // when more are waiting. A stream socket could join the pieces and hide the cuts.
  ASSERT_EQ(socketpair(AF_UNIX, SOCK_SEQPACKET, 0, ends), 0);
  for (std::size_t at = 0; at < bytes.size(); at += 700) {
    std::string piece = bytes.substr(at, 700);  // one packet, one read
    ASSERT_EQ(send(ends[1], piece.data(), piece.size(), 0), static_cast<ssize_t>(piece.size()));
  }
  // With the sending end closed, a read after the last packet returns 0, which is how the loader
  // learns that the file is over. Left open, the load would wait for more.
  close(ends[1]);
  t = load_nodes(ends[0], 0);
  close(ends[0]);
  NodeTables whole = load_node_bytes(bytes);
  ASSERT_EQ(count(), 40);
  for (int i = 0; i < count(); ++i) {
    EXPECT_STREQ(t.akt[i].name.data(), whole.akt[i].name.data()) << i;
    EXPECT_STREQ(t.akt[i].aka.data(), whole.akt[i].aka.data()) << i;
  }
}

TEST_F(NodeFile, LineEndAndEndOfFileBytesAreData) {
  // Address words 2, 2573 (0D 0A), 1, 0, and a 1A inside the name.
  std::string record = node_record(2, 0x0A0D, 1, 0,
                                   "A\x1A"
                                   "B");
  // 0x1A1A is 6682. In DOS text files 1A marks the end and 0D 0A a line end; a load in text mode
  // could stop early or drop a byte, and Z would be lost or misread.
  t = load_node_bytes(record + node_record(3, 0x1A1A, 0, 0, "Z"));
  ASSERT_EQ(count(), 2);
  EXPECT_STREQ(t.akt[0].aka.data(), "2:2573/1.0");
  // Split in two because B is a hex digit and would be read as part of the escape.
  EXPECT_EQ(name_of(0),
            "A\x1A"
            "B");
  EXPECT_STREQ(t.akt[1].aka.data(), "3:6682/0.0");
}

TEST_F(NodeFile, NameKeepsAll37BytesAndEndsAtAZeroByte) {
  std::string full(37, 'N');
  std::string cut = "Fuenf";
  // Appended as a character, since a zero byte inside a plain literal would end the string when it
  // is turned into a std::string, and the hidden part would be lost.
  cut += '\0';
  cut += "hidden";
  t = load_node_bytes(node_record(1, 1, 1, 0, full) + node_record(1, 1, 2, 0, cut));
  ASSERT_EQ(count(), 2);
  EXPECT_EQ(name_of(0), "Fuenf");
  // A name that fills its 37 bytes has no zero byte in the record, so the table has to supply one
  // of its own behind them.
  EXPECT_EQ(name_of(1), full);
}

TEST_F(NodeFile, SortsByUnsignedBytesThenByAddress) {
  // Capitals (41 to 5A) come before small letters (61 to 7A), and 81 comes after both. The records
  // stand in another order in the file, and the two Meier have the higher address first, so
  // neither order can come out right by chance.
  t = load_nodes_from({{"2:1/3.0",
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
  ASSERT_EQ(count(), 7);
  for (int i = 0; i < count(); ++i) {
    EXPECT_EQ(name_of(i), order[i]) << i;
  }
  EXPECT_STREQ(t.akt[2].aka.data(), "2:1/1.0") << "equal names in address order";
  EXPECT_STREQ(t.akt[3].aka.data(), "2:1/9.0");
}

// Bytes past a name's zero byte are no part of it, wherever the zero lies in the name's first
// sixteen bytes, which the sort compares as numbers first: each pair has one name, its hidden
// bytes ordered against its addresses, so that only the address may order the two.
TEST_F(NodeFile, BytesPastTheZeroByteNeverChangeTheOrder) {
  using namespace std::string_literals;
  // The zero byte falls at offsets 5, 7, 13 and 17: in the first eight bytes, in the second eight
  // and beyond the sixteen. The names are already in sorted order, which is why names[i / 2] is
  // the expected one below.
  const std::string names[] = {"Fuenf", "Fuenf-Z", "Fuenf-Zeichen", "Fuenfzehn-Zeichen"};
  std::string bytes;
  unsigned node = 0;
  for (const std::string& name : names) {
    // The s suffix keeps the bytes behind the zero. The lower address gets FF bytes and the higher
    // one 01, so if hidden bytes counted, the pair would come out reversed.
    bytes += node_record(2, 1, ++node, 0, name + "\0\xff\xff\xff"s);
    bytes += node_record(2, 1, ++node, 0, name + "\0\x01"s);
  }
  t = load_node_bytes(bytes);
  ASSERT_EQ(count(), 8);
  for (int i = 0; i < count(); ++i) {
    EXPECT_EQ(name_of(i), names[i / 2]) << i;
    EXPECT_EQ(t.akt[i].aka.data(), "2:1/" + std::to_string(i + 1) + ".0") << i;
  }
}

TEST_F(NodeFile, IndexIsInAddressOrderWithBackLinks) {
  t = load_nodes_from({{"2:249/1.0", "D"},
                       {"2:24/10.0", "B"},
                       {"2:240/1.0", "C"},
                       {"2:24/1.0", "A"},
                       {"2:24/1.0", "Same address"},
                       {"1:1/1.0", "E"}});
  ASSERT_EQ(count(), 6);
  for (int i = 1; i < count(); ++i) {
    // key_at returns a copy that lives until the end of this statement, long enough for the
    // comparison; a pointer from data() must not be kept beyond it.
    EXPECT_LE(compare_text(key_at(i - 1).data(), key_at(i).data()), 0);
  }
  std::vector<bool> seen(count(), false);
  for (int i = 0; i < count(); ++i) {
    seen[t.aindex[i].nr] = true;
    // Compares keys and not node numbers: of two nodes with one address, the second has an apos
    // that leads to the first.
    EXPECT_STREQ(key_at(t.akt[i].apos).data(), t.akt[i].key.data());
  }
  // As many different nodes seen as there are positions means that aindex names each node exactly
  // once.
  EXPECT_EQ(std::count(seen.begin(), seen.end(), true), count());
  EXPECT_STREQ(t.akt[t.aindex[0].nr].aka.data(), "1:1/1.0");
  // The two nodes at 2:24/1.0 share the first of their two index positions.
  EXPECT_EQ(t.akt[0].apos, 1);
  // Index order is E, A, Same address, B, C, D. Same address stands at position 2 itself, but its
  // apos is 1, the first position with that key.
  EXPECT_EQ(t.akt[5].apos, 1);
  EXPECT_EQ(name_of(5), "Same address");
}

TEST_F(NodeFile, LoadsFarMoreThan512Records) {
  std::string bytes;
  for (unsigned i = 0; i < 2000; ++i) {
    bytes += node_record(2, i, 0, 0, "Node " + std::to_string(i));
  }
  t = load_node_bytes(bytes);
  EXPECT_EQ(count(), 2000);
  EXPECT_EQ(t.aindex.size(), 2000U);
}
// Random files whose names share long beginnings, end anywhere in their 37 bytes (some with bytes
// hidden past a zero) and share addresses: the node table in the order the design's cmp gives,
// equal records in the file's order, and the index in key order with its back links.
TEST(NodeTableAgainstTheDesign, RandomFilesInTheDesignsOrder) {
  std::mt19937 random(20270103);
  auto pick = [&random](std::size_t count) {
    return std::uniform_int_distribution<std::size_t>(0, count - 1)(random);
  };
  const std::string stem = "Knotenverwaltung Nord-West Zentrale Hamburg";
  // The length is given so that just these seven bytes are taken, and the zero byte is added
  // apart. One pick in eight ends the visible name early and hides what follows.
  const std::string endings = std::string("aAzZ \x81\x9A", 7) + std::string(1, '\0');
  for (int file = 0; file < 40; ++file) {
    std::string bytes;
    std::vector<node_rec> expected;
    for (std::size_t n = pick(400); n > 0; --n) {
      std::string name = stem.substr(0, pick(24));
      for (std::size_t length = pick(16); length > 0; --length) {
        name += endings[pick(endings.size())];
      }
      std::string record =
          node_record(2, static_cast<unsigned>(pick(3)), static_cast<unsigned>(pick(3)), 0, name);
      // Net and node take three values each, so at most nine addresses serve up to 399 records and
      // shared keys are common.
      bytes += record;
      expected.push_back(parse_record(record));
    }
    // The sort has to be stable: records that cmp calls equal must keep the order of the file,
    // which std::sort would not promise.
    std::stable_sort(expected.begin(), expected.end(),
                     [](const node_rec& a, const node_rec& b) { return cmp(a, b) < 0; });
    NodeTables t = load_node_bytes(bytes);
    ASSERT_EQ(t.akt.size(), expected.size());
    for (std::size_t i = 0; i < expected.size(); ++i) {
      node_rec node = t.akt[i];
      ASSERT_STREQ(node.name.data(), expected[i].name.data()) << "file " << file << ", " << i;
      ASSERT_STREQ(node.key.data(), expected[i].key.data()) << "file " << file << ", " << i;
      ASSERT_EQ(t.akt.name(i).view(), std::string_view(node.name.data()));
      ASSERT_STREQ(t.akt[t.aindex[node.apos].nr].key.data(), node.key.data());
      // The position before apos must have a smaller key. The check above would also pass for a
      // later position in a run of equal keys; this one would not.
      ASSERT_TRUE(node.apos == 0 ||
                  std::strcmp(t.akt[t.aindex[node.apos - 1].nr].key.data(), node.key.data()) < 0)
          << "apos is the first position with the key";
    }
    for (std::size_t k = 1; k < t.aindex.size(); ++k) {
      int by_key =
          std::strcmp(t.akt[t.aindex[k - 1].nr].key.data(), t.akt[t.aindex[k].nr].key.data());
      // Nodes with one key stand in the order of their akt numbers, so the index has exactly one
      // right order even where addresses repeat.
      ASSERT_TRUE(by_key < 0 || (by_key == 0 && t.aindex[k - 1].nr < t.aindex[k].nr)) << k;
    }
  }
}

// Fills in name and key, the two fields the order is made of. snprintf cuts a text that is too
// long and always ends it with a zero byte.
node_rec named(const char* name, const char* key) {
  node_rec node;
  std::snprintf(node.name.data(), node.name.size(), "%s", name);
  std::snprintf(node.key.data(), node.key.size(), "%s", key);
  return node;
}

TEST(Cmp, OrdersByNameThenKeyAsUnsignedBytes) {
  // The keys are set against the names here: 9 is above 1, yet ABC comes first, because the key
  // counts only between equal names.
  EXPECT_LT(cmp(named("ABC", "9"), named("ABCD", "1")), 0);
  EXPECT_LT(cmp(named("Meier", "00002"), named("Meier", "00010")), 0);
  EXPECT_GT(cmp(named("Meier", "00010"), named("Meier", "00002")), 0);
  EXPECT_EQ(cmp(named("Meier", "00002"), named("Meier", "00002")), 0);
  EXPECT_LT(cmp(named("MEIER", "1"), named("Meier", "0")), 0) << "capitals first";
  // As a signed char 0x81 is negative and would sort before every letter, so this fails if the
  // bytes are compared signed.
  EXPECT_GT(cmp(named("\x81"
                      "ber",
                      "0"),
                named("zulu", "0")),
            0)
      << "0x81 after z";
}

TEST(Paths, DirectoryAlwaysEndsInABackslash) {
  const std::pair<const char*, const char*> cases[] = {{"C:\\MAIL", "C:\\MAIL\\"},
                                                       {"C:\\MAIL\\", "C:\\MAIL\\"},
                                                       {"", "\\"},
                                                       {"C:/MAIL/", "C:/MAIL/\\"},
                                                       {"/var/fido", "/var/fido\\"}};
  // Only a backslash counts as the ending. A closing slash gets one added behind it, and an empty
  // value becomes a lone backslash.
  for (const auto& [value, want] : cases) {
    EXPECT_EQ(make_pfad(value), want);
  }
  EXPECT_EQ(host_path("/nonexistent/dir\\DAVRO.ND"), "/nonexistent/dir/DAVRO.ND");
}

TEST(Paths, NamesAreFoundInAnyCaseWhenTheExactOneIsMissing) {
  struct Case {
    std::vector<std::string> entries;  // the directory's files
    std::string found;                 // what DAVRO.ND opens, "" for nothing
  };
  const Case cases[] = {
      {{"DAVRO.ND"}, "DAVRO.ND"},
      {{"davro.nd"}, "davro.nd"},
      {{"Davro.Nd", "other"}, "Davro.Nd"},
      {{"DAVRO.ND", "davro.nd"}, "DAVRO.ND"},  // the exact name first
      {{"davro.nd", "Davro.ND"}, ""},          // two others: as if none
      {{"davro.nd.bak", "avro.nd"}, ""},
  };
  for (const Case& c : cases) {
    char pattern[] = "/tmp/korvent-case-XXXXXX";
    // mkdtemp writes the chosen name into the array, so the pattern must be writable and new for
    // each case.
    std::string dir = mkdtemp(pattern);
    auto in_dir = [&dir](const std::string& entry) {
      std::string path = dir;
      path += '/';
      path += entry;
      return path;
    };
    for (const std::string& entry : c.entries) {
      std::FILE* file = std::fopen(in_dir(entry).c_str(), "w");
      ASSERT_NE(file, nullptr);
      // Each file holds its own name, so the text read back tells which of several spellings was
      // opened.
      std::fputs(entry.c_str(), file);
      std::fclose(file);
    }
    std::string pfad = make_pfad(dir);
    RegularFile opened(pfad + "DAVRO.ND");
    std::string contents;
    if (opened.is_open()) {
      char buffer[64] = {};
      ssize_t n = read(opened.fd(), buffer, sizeof buffer);
      // A failed read returns -1, which as a size_t would be an enormous length; max turns it into
      // an empty text.
      contents.assign(buffer, static_cast<std::size_t>(std::max<ssize_t>(n, 0)));
    }
    EXPECT_EQ(contents, c.found) << testing::PrintToString(c.entries);
    if (!c.found.empty()) {
      EXPECT_EQ(host_file(pfad + "DAVRO.ND"), in_dir(c.found));
    }
    for (const std::string& entry : c.entries) {
      std::remove(in_dir(entry).c_str());
    }
    // rmdir removes nothing but an empty directory, so the files have to go first.
    rmdir(dir.c_str());
  }
}

}  // namespace
