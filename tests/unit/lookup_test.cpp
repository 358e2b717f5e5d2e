#include "nodes/lookup.h"

#include <gtest/gtest.h>

#include <string>

#include "core/nodefile.h"
#include "fixtures.h"

namespace {

std::string name_at(int index) { return index < 0 ? "(none)" : akt[index].name.data(); }
std::string address_at(int position) {
  return position < 0 ? "(none)" : akt[aindex[position].nr].aka.data();
}

class Lookup : public ::testing::Test {
 protected:
  void SetUp() override {
    load_nodes_from({{"2:24/1.0", "Meier"},
                     {"2:24/10.0", "MEIER"},
                     {"2:240/1.0", "Meyer"},
                     {"2:249/1.0", "M\x81ller"},
                     {"2:240/5.0", "ab"},
                     {"2:250/1.0", "AC"},
                     {"2:251/1.0", "Ma"}});
    gl_index = -1;
    gl_akaindex = -1;
  }
};

TEST_F(Lookup, NameMatchIsCaseBlindForAsciiInTableOrder) {
  const std::pair<std::string, std::string> cases[] = {
      {"A", "AC"},  // AC stands before ab in byte order
      {"AB", "ab"},      {"ME", "MEIER"},        {"MEY", "Meyer"},
      {"MA", "Ma"},      {"M\x81", "M\x81ller"}, {"M\x9A", "(none)"},  // Ü does not find ü
      {"MAX", "(none)"},                                               // longer than the name
      {"X", "(none)"},
  };
  for (const auto& [candidate, want] : cases) {
    std::string text = candidate.substr(0, candidate.size() - 1);
    EXPECT_EQ(name_at(indexnbr(text, candidate.back())), want) << candidate;
  }
}

TEST_F(Lookup, AddressMatchIsTextualInAddressOrder) {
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

TEST_F(Lookup, SelectionFollowsEitherField) {
  int meyer = indexnbr("ME", 'Y');
  set_gl_index(kNameField, meyer);
  EXPECT_EQ(gl_index, meyer);
  EXPECT_EQ(address_at(gl_akaindex), "2:240/1.0");
  set_gl_index(kAddressField, gl_akaindex);
  EXPECT_EQ(gl_index, meyer);
  set_gl_index(kNameField, -1);
  set_gl_index(kAddressField, -1);
  EXPECT_EQ(gl_index, meyer) << "-1 changes nothing";
}

TEST(LookupShared, NodesSharingAnAddressShareTheirIndexPosition) {
  load_nodes_from({{"2:24/1.0", "Zweiter"}, {"2:24/1.0", "Erster"}});
  set_gl_index(kNameField, 1);  // Zweiter
  EXPECT_EQ(gl_akaindex, 0);
  set_gl_index(kAddressField, gl_akaindex);
  EXPECT_EQ(akt[gl_index].aka.data(), std::string("2:24/1.0"));
}

TEST(LookupEmpty, NothingIsFoundInAnEmptyTable) {
  load_node_bytes("");
  EXPECT_EQ(indexnbr("", 'A'), -1);
  EXPECT_EQ(sakaindex("", '2'), -1);
}

}  // namespace
