/*
 * Runs the two lookups that search as text is typed, one by name and one by address, and checks
 * where they land. Both take the text so far and the next character apart and return a position or
 * -1: the name lookup a position in akt, the address lookup one in aindex, whose nr leads back to
 * akt. set_gl_index then keeps the session's two selections on the same address. The closing
 * random test holds both lookups against linear scans that return the first match, so a lookup
 * must find the same position and not just some matching node.
 */
#include "model/lookup.h"

#include <gtest/gtest.h>

#include <cstring>
#include <random>
#include <string>

#include "encoding/text.h"
#include "fixtures.h"
#include "model/session.h"

namespace {

class Lookup : public ::testing::Test {
 protected:
  std::string name_at(int index) const {
    return index < 0 ? "(none)" : s.tables.akt[index].name.data();
  }
  // Takes a position in aindex, not in akt: nr has to be followed first, and an akt index passed
  // here would show another node's address.
  std::string address_at(int position) const {
    const NodeTables& t = s.tables;
    return position < 0 ? "(none)" : t.akt[t.aindex[position].nr].aka.data();
  }
  int indexnbr(const std::string& text, char c) const { return ::indexnbr(s.tables, text, c); }
  int sakaindex(const std::string& text, char c) const { return ::sakaindex(s.tables, text, c); }

  Session s;
};

class LookupSample : public Lookup {
 protected:
  // Sorted by bytes the names stand as AC, MEIER, Ma, Meier, Meyer, M\x81ller, ab. The matches for
  // ME are thus at 1, 3 and 4 with Ma between them, so they are not one unbroken run in the table.
  void SetUp() override {
    s.tables = load_nodes_from({{"2:24/1.0", "Meier"},
                                {"2:24/10.0", "MEIER"},
                                {"2:240/1.0", "Meyer"},
                                {"2:249/1.0", "M\x81ller"},
                                {"2:240/5.0", "ab"},
                                {"2:250/1.0", "AC"},
                                {"2:251/1.0", "Ma"}});
  }
};

TEST_F(LookupSample, NameMatchIsCaseBlindForAsciiInTableOrder) {
  const std::pair<std::string, std::string> cases[] = {
      {"A", "AC"},  // AC stands before ab in byte order
      {"AB", "ab"},      {"ME", "MEIER"},        {"MEY", "Meyer"},
      {"MA", "Ma"},      {"M\x81", "M\x81ller"}, {"M\x9A", "(none)"},  // Ü does not find ü
      {"MAX", "(none)"},                                               // longer than the name
      {"X", "(none)"},
  };
  for (const auto& [candidate, want] : cases) {
    // The last character plays the key just typed: MEY goes in as ME and Y, and a one-letter
    // candidate such as A goes in with an empty text.
    std::string text = candidate.substr(0, candidate.size() - 1);
    EXPECT_EQ(name_at(indexnbr(text, candidate.back())), want) << candidate;
  }
}

TEST_F(LookupSample, AddressMatchIsTextualInAddressOrder) {
  const std::pair<std::string, std::string> cases[] = {
      {"2:24", "2:24/1.0"},     {"2:24/1", "2:24/1.0"},   {"2:24/10", "2:24/10.0"},
      {"2:240", "2:240/1.0"},   {"2:249", "2:249/1.0"},   {"2:", "2:24/1.0"},
      {"2:240/5", "2:240/5.0"}, {"2:24/1.0", "2:24/1.0"}, {"2:24/1.1", "(none)"},
      {"3", "(none)"},
  };
  // A candidate is matched as text, not as a number: 2:24 is also the beginning of 2:240/1.0 and
  // 2:249/1.0, and 2:24/1.0 wins because it comes first in key order.
  for (const auto& [candidate, want] : cases) {
    std::string text = candidate.substr(0, candidate.size() - 1);
    EXPECT_EQ(address_at(sakaindex(text, candidate.back())), want) << candidate;
  }
}

TEST_F(LookupSample, SelectionFollowsEitherField) {
  EXPECT_EQ(s.gl_index, -1);
  EXPECT_EQ(s.gl_akaindex, -1);
  // ME and Y give index 4 in akt, while the same node's address stands at position 2 in aindex, so
  // mixing up the two selections would show here.
  int meyer = indexnbr("ME", 'Y');
  set_gl_index(s, Field::Name, meyer);
  EXPECT_EQ(s.gl_index, meyer);
  EXPECT_EQ(address_at(s.gl_akaindex), "2:240/1.0");
  set_gl_index(s, Field::Address, s.gl_akaindex);
  EXPECT_EQ(s.gl_index, meyer);
  set_gl_index(s, Field::Name, -1);
  set_gl_index(s, Field::Address, -1);
  EXPECT_EQ(s.gl_index, meyer) << "-1 changes nothing";
}

TEST_F(Lookup, NodesSharingAnAddressShareTheirIndexPosition) {
  s.tables = load_nodes_from({{"2:24/1.0", "Zweiter"}, {"2:24/1.0", "Erster"}});
  set_gl_index(s, Field::Name, 1);  // Zweiter
  EXPECT_EQ(s.gl_akaindex, 0);
  // Going back through the shared position may select Erster instead of Zweiter, so the check
  // below is on the address and not on the node.
  set_gl_index(s, Field::Address, s.gl_akaindex);
  EXPECT_EQ(s.tables.akt[s.gl_index].aka.data(), std::string("2:24/1.0"));
}

TEST_F(Lookup, NothingIsFoundInAnEmptyTable) {
  s.tables = load_node_bytes("");
  EXPECT_EQ(indexnbr("", 'A'), -1);
  EXPECT_EQ(sakaindex("", '2'), -1);
}

// The lookups as plain scans, word for word as designed: every name upper-cased and compared,
// every address in address order compared.
int scanned_indexnbr(const NodeTables& t, const std::string& candidate) {
  for (std::size_t i = 0; i < t.akt.size(); ++i) {
    char upper[sizeof(node_rec::name)];
    upstring(t.akt[i].name.data(), upper);
    // Only the name is upper-cased, so the candidate must already be in capitals. A name shorter
    // than the candidate differs at its zero byte: MA does not match MAX.
    if (std::strncmp(upper, candidate.c_str(), candidate.size()) == 0) {
      return static_cast<int>(i);
    }
  }
  return -1;
}

int scanned_sakaindex(const NodeTables& t, const std::string& candidate) {
  // Walks aindex and returns the position there, as sakaindex does, not the number of the node in
  // akt.
  for (std::size_t i = 0; i < t.aindex.size(); ++i) {
    if (std::strncmp(t.akt[t.aindex[i].nr].aka.data(), candidate.c_str(), candidate.size()) == 0) {
      return static_cast<int>(i);
    }
  }
  return -1;
}

// Random node files whose names differ mostly in letter case (some after a long common start)
// and whose addresses share their beginnings (24, 240, 2400, ...), and random candidates:
// beginnings of what the file holds, as typed (capitals), bent a little, and random strings of
// what the fields accept.
TEST(LookupAgainstTheScan, SameNodeForEveryCandidate) {
  std::mt19937 random(20261217);
  // The literal is split because e is a hex digit and would otherwise be read as part of the
  // escape before it.
  const std::string name_bytes =
      "aAbBmM \x81\x9A\x84\x8E"
      "e";
  const std::string typed_bytes = "ABM E\x81\x9A\x84\x8E";
  const std::string address_bytes = "0123456789:/.";
  const unsigned numbers[] = {0, 1, 2, 5, 9, 24, 240, 249, 2400, 2499, 24000, 65535, 10, 100};
  auto pick = [&random](std::size_t count) {
    // The count must not be 0: count - 1 would wrap round to the largest value. Callers that pick
    // from the file's names therefore test for an empty file first.
    return std::uniform_int_distribution<std::size_t>(0, count - 1)(random);
  };
  auto number = [&] {
    return pick(3) == 0 ? static_cast<unsigned>(pick(65536)) : numbers[pick(std::size(numbers))];
  };
  int compared = 0;
  for (int file = 0; file < 60; ++file) {
    std::string bytes;
    std::vector<std::string> names;
    std::vector<std::string> addresses;
    // Gives 0 to 299 records, so a file without nodes can come up too.
    for (std::size_t n = pick(300); n > 0; --n) {
      // Some share a beginning longer than the sixteen bytes the table compares as numbers.
      std::string name = pick(3) == 0 ? "bBb aAaA mMmM bBb " : "";
      for (std::size_t length = pick(8); length > 0; --length) {
        name += name_bytes[pick(name_bytes.size())];
      }
      unsigned parts[] = {number(), number(), number(), number()};
      bytes += node_record(parts[0], parts[1], parts[2], parts[3], name);
      names.push_back(name);
      addresses.push_back(std::to_string(parts[0]) + ":" + std::to_string(parts[1]) + "/" +
                          std::to_string(parts[2]) + "." + std::to_string(parts[3]));
    }
    NodeTables t = load_node_bytes(bytes);
    for (int round = 0; round < 200; ++round) {
      std::string name_candidate;
      std::string address_candidate;
      if (!names.empty() && pick(4) != 0) {
        char upper[sizeof(node_rec::name)];
        upstring(names[pick(names.size())].c_str(), upper);
        // One to 24 characters, cut short by substr where the name ends. With the 18-byte common
        // start a candidate can reach past the sixteen bytes compared as numbers.
        name_candidate = std::string(upper).substr(0, pick(24) + 1);
        address_candidate = addresses[pick(addresses.size())].substr(0, pick(20) + 1);
        if (pick(3) == 0 && !name_candidate.empty()) {  // an empty name has no beginning
          name_candidate.back() = typed_bytes[pick(typed_bytes.size())];
          address_candidate.back() = address_bytes[pick(address_bytes.size())];
        }
      } else {
        for (std::size_t length = pick(6) + 1; length > 0; --length) {
          name_candidate += typed_bytes[pick(typed_bytes.size())];
          address_candidate += address_bytes[pick(address_bytes.size())];
        }
      }
      for (const auto& [candidate, is_name] :
           {std::pair{name_candidate, true}, std::pair{address_candidate, false}}) {
        if (candidate.empty()) {
          continue;
        }
        std::string text = candidate.substr(0, candidate.size() - 1);
        int fast =
            is_name ? indexnbr(t, text, candidate.back()) : sakaindex(t, text, candidate.back());
        int scanned = is_name ? scanned_indexnbr(t, candidate) : scanned_sakaindex(t, candidate);
        ASSERT_EQ(fast, scanned) << (is_name ? "name " : "address ") << candidate << " in file "
                                 << file;
        // Two lookups that both answer -1 agree without proving much, so the hits are counted: 60
        // files of 200 rounds make at most 24,000 comparisons, and more than 5,000 of them must
        // find a node.
        compared += scanned != -1 ? 1 : 0;
      }
    }
  }
  EXPECT_GT(compared, 5000) << "most candidates find a node, so the order is what is compared";
}

}  // namespace
