/*
 * Checks the two text helpers, itostr and upstring, on their edge cases: zero, a reused result
 * buffer, and bytes outside ASCII.
 */
#include "console/text.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <cstring>
#include <string>

namespace {

TEST(Itostr, DecimalWithoutLeadingZeros) {
  const std::pair<int, const char*> cases[] = {{0, "0"},       {7, "7"},         {10, "10"},
                                               {1000, "1000"}, {10005, "10005"}, {65535, "65535"}};
  for (const auto& [n, text] : cases) {
    EXPECT_STREQ(itostr(n), text);
  }
}

TEST(Itostr, ReturnsTheSameBufferEachTime) {
  // A result lasts only until the next call: first reads "345" afterwards, so a caller that needs
  // both numbers must copy the first.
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
    // With no zero byte in the buffer beforehand, the terminator found below must come from
    // upstring itself, for the empty string too.
    std::memset(out, 'x', sizeof out);
    upstring(in.c_str(), out);
    EXPECT_EQ(std::string(out), want);
    EXPECT_EQ(out[want.size()], '\0');
  }
}

}  // namespace
