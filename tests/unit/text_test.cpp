#include "console/text.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <cstring>
#include <string>

#include "core/nodefile.h"

namespace {

TEST(Itostr, DecimalWithoutLeadingZeros) {
  const std::pair<int, const char*> cases[] = {{0, "0"},       {7, "7"},         {10, "10"},
                                               {1000, "1000"}, {10005, "10005"}, {65535, "65535"}};
  for (const auto& [n, text] : cases) {
    EXPECT_STREQ(itostr(n), text);
  }
}

TEST(Itostr, ReturnsTheSameBufferEachTime) {
  const char* first = itostr(12);
  const char* second = itostr(345);
  EXPECT_EQ(first, second);
  EXPECT_STREQ(first, "345");
}

TEST(Upstring, FoldsOnlyAsciiLetters) {
  const std::pair<std::string, std::string> cases[] = {
      {"", ""},
      {"Meier", "MEIER"},
      {"m\x81ller \x84\x94\xE1", "M\x81LLER \x84\x94\xE1"},  // ü ä ö ß stay as they are
      {"a-z 0-9 {}", "A-Z 0-9 {}"},
  };
  for (const auto& [in, want] : cases) {
    char out[64];
    std::memset(out, 'x', sizeof out);
    upstring(in.c_str(), out);
    EXPECT_EQ(std::string(out), want);
    EXPECT_EQ(out[want.size()], '\0');
  }
}

node_rec named(const char* name, const char* key) {
  node_rec node;
  std::snprintf(node.name.data(), node.name.size(), "%s", name);
  std::snprintf(node.key.data(), node.key.size(), "%s", key);
  return node;
}

TEST(Cmp, OrdersByNameThenKeyAsUnsignedBytes) {
  EXPECT_LT(cmp(named("ABC", "9"), named("ABCD", "1")), 0);
  EXPECT_LT(cmp(named("Meier", "00002"), named("Meier", "00010")), 0);
  EXPECT_GT(cmp(named("Meier", "00010"), named("Meier", "00002")), 0);
  EXPECT_EQ(cmp(named("Meier", "00002"), named("Meier", "00002")), 0);
  EXPECT_LT(cmp(named("MEIER", "1"), named("Meier", "0")), 0) << "capitals first";
  EXPECT_GT(cmp(named("\x81"
                      "ber",
                      "0"),
                named("zulu", "0")),
            0)
      << "0x81 after z";
}

}  // namespace
