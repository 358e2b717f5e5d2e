#include <gtest/gtest.h>

#include <cstdio>
#include <cstring>
#include <string>

#include "encoding/charset.h"
#include "encoding/cp850.h"
#include "encoding/text.h"
#include "encoding/utf8.h"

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

TEST(Cp850, TableRoundTrips) {
  for (int byte = 0x80; byte <= 0xFF; ++byte) {
    std::string utf8 = cp850::to_utf8(std::string(1, static_cast<char>(byte)));
    std::string back;
    ASSERT_TRUE(cp850::from_utf8(utf8, back)) << byte;
    EXPECT_EQ(back, std::string(1, static_cast<char>(byte)));
  }
  std::string out;
  EXPECT_FALSE(cp850::from_utf8("€", out)) << "no byte for the euro sign";
  EXPECT_FALSE(cp850::from_utf8("\xC3", out)) << "cut character";
  EXPECT_FALSE(cp850::from_utf8("\xC0\xBC", out)) << "overlong form";
}

TEST(Utf8, DecodesOneCharacterOrSaysWhyNot) {
  using Status = utf8::Decoded::Status;
  struct Case {
    std::string bytes;
    Status status;
    char32_t ch;
    std::size_t length;
  };
  const Case cases[] = {
      {"a", Status::Ok, U'a', 1},
      {"ä!", Status::Ok, U'ä', 2},
      {"─", Status::Ok, U'─', 3},
      {"\xF0\x9F\x98\x80", Status::Ok, 0x1F600, 4},
      {"\xE2\x94", Status::Incomplete, 0, 2},
      {"\x80", Status::Malformed, 0, 1},          // a lone continuation byte
      {"\xC3x", Status::Malformed, 0, 1},         // cut short: x starts anew
      {"\xE0\x83\xBC", Status::Malformed, 0, 3},  // overlong form of ü
      {"\xED\xA0\x80", Status::Malformed, 0, 3},  // a surrogate
      {"\xF5\x80\x80\x80", Status::Malformed, 0, 1},
  };
  for (const Case& c : cases) {
    utf8::Decoded d = utf8::decode(c.bytes);
    EXPECT_EQ(d.status, c.status) << testing::PrintToString(c.bytes);
    EXPECT_EQ(d.length, c.length) << testing::PrintToString(c.bytes);
    if (c.status == Status::Ok) {
      EXPECT_EQ(d.ch, c.ch);
      std::string back;
      utf8::append(back, d.ch);
      EXPECT_EQ(back, c.bytes.substr(0, c.length));
    }
  }
}

TEST(Charset, TypedBytesOfTheLocalesSet) {
  Charset latin1("ISO-8859-1");
  ASSERT_TRUE(latin1.typed_bytes());
  EXPECT_EQ((*latin1.typed_bytes())[0xE4 - 0x80], 0x84);
  EXPECT_EQ((*latin1.typed_bytes())[0x80 - 0x80], -1) << "a C1 control is no character";
  Charset ascii("ANSI_X3.4-1968");
  EXPECT_EQ((*ascii.typed_bytes())[0xE4 - 0x80], -1);
  EXPECT_FALSE(Charset("UTF-8").typed_bytes());
  EXPECT_FALSE(Charset("IBM850").typed_bytes());
}

}  // namespace
