/*
 * Checks the search for a node by typed text and the selection that follows from it. In the
 * tables, akt holds the nodes in name order and aindex lists them in address order, with nr
 * leading from the second back to the first. indexnbr answers with an akt index but sakaindex with
 * an aindex position, so the two numbers must not be mixed. set_gl_index takes either kind and
 * moves gl_index and gl_akaindex together.
 */
#include "model/lookup.h"

#include <gtest/gtest.h>

#include <string>

#include "fixtures.h"
#include "model/session.h"

namespace {

class Lookup : public ::testing::Test {
 protected:
  std::string name_at(int index) const {
    return index < 0 ? "(none)" : s.tables.akt[index].name.data();
  }
  std::string address_at(int position) const {
    const NodeTables& t = s.tables;
    return position < 0 ? "(none)" : t.akt[t.aindex[position].nr].aka.data();
  }
  // The member hides the free function of the same name; without the leading :: it would call
  // itself.
  int indexnbr(const std::string& text, char c) const { return ::indexnbr(s.tables, text, c); }
  int sakaindex(const std::string& text, char c) const { return ::sakaindex(s.tables, text, c); }

  Session s;
};

class LookupSample : public Lookup {
 protected:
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
    // The lookups take the text so far and the newly typed character apart: MEY is passed as ME
    // and 'Y'.
    std::string text = candidate.substr(0, candidate.size() - 1);
    EXPECT_EQ(name_at(indexnbr(text, candidate.back())), want) << candidate;
  }
}

// 2:24 also begins 2:240/1.0 and 2:249/1.0; the first match in address order wins, so 2:24/1 stops
// at 2:24/1.0 before 2:24/10.0.
TEST_F(LookupSample, AddressMatchIsTextualInAddressOrder) {
  const std::pair<std::string, std::string> cases[] = {
      {"2:24", "2:24/1.0"},     {"2:24/1", "2:24/1.0"},   {"2:24/10", "2:24/10.0"},
      {"2:240", "2:240/1.0"},   {"2:249", "2:249/1.0"},   {"2:", "2:24/1.0"},
      {"2:240/5", "2:240/5.0"}, {"2:24/1.0", "2:24/1.0"}, {"2:24/1.1", "(none)"},
      {"3", "(none)"},
  };
  for (const auto& [candidate, want] : cases) {
    std::string text = candidate.substr(0, candidate.size() - 1);
    EXPECT_EQ(address_at(sakaindex(text, candidate.back())), want) << candidate;
  }
}

TEST_F(LookupSample, SelectionFollowsEitherField) {
  EXPECT_EQ(s.gl_index, -1);
  EXPECT_EQ(s.gl_akaindex, -1);
  // Meyer is node 4 in name order, after AC, MEIER, Ma and Meier, while its address stands at
  // position 2.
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
  set_gl_index(s, Field::Address, s.gl_akaindex);
  // Position 0 may lead back to either node, so the shared address is checked and not the name.
  EXPECT_EQ(s.tables.akt[s.gl_index].aka.data(), std::string("2:24/1.0"));
}

TEST_F(Lookup, NothingIsFoundInAnEmptyTable) {
  s.tables = load_node_bytes("");
  EXPECT_EQ(indexnbr("", 'A'), -1);
  EXPECT_EQ(sakaindex("", '2'), -1);
}

}  // namespace
