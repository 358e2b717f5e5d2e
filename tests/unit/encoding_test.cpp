/*
 * Holds the text helpers to tables of literal bytes: numbers to text, upper case, and the ways
 * between UTF-8, CP850 and the character set a locale names. The table tests loop over rows of
 * input and expected result, and no row depends on another, so a new case is one more row.
 * Literals such as "ä!" and "€" stand as plain characters, so the compiler must take source and
 * literals as UTF-8 for the bytes to match.
 */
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
  // EXPECT_EQ on two char pointers compares the addresses, EXPECT_STREQ the characters. After
  // itostr(345) the earlier result reads "345" too, so a caller must use or copy one result before
  // asking for the next.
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
    // With the buffer full of 'x', the checks below hold only if upstring writes the terminator
    // itself, for empty input at out[0].
    std::memset(out, 'x', sizeof out);
    upstring(in.c_str(), out);
    EXPECT_EQ(std::string(out), want);
    EXPECT_EQ(out[want.size()], '\0');
  }
}

TEST(Cp850, TableRoundTrips) {
  for (int byte = 0x80; byte <= 0xFF; ++byte) {
    std::string utf8 = cp850::to_utf8(std::string(1, static_cast<char>(byte)));
    // A new string for each byte, so the comparison holds whether from_utf8 appends or assigns.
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
  // A length is expected for bad input too. After "\xC3x" it is 1, which leaves x to be decoded
  // next, while E0 83 BC counts as one bad unit of 3. The ch of rows that are not Ok is never
  // compared.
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

TEST(Charset, TypedCharactersOfTheLocalesSet) {
  using Status = Charset::Typed::Status;
  struct Case {
    const char* codeset;
    std::string bytes;
    Status status;
    int cp850;
    std::size_t length;
  };
  // Ok with -1 means the bytes are used up but give no CP850 byte, as with the two-byte Big5
  // character. The four GB18030 bytes are Ö, 0x99 in CP850; their first two alone are Incomplete,
  // and for that status length is not compared.
  const Case cases[] = {
      {"ISO-8859-1", "\xe4", Status::Ok, 0x84, 1},
      {"ISO-8859-1", "\x80", Status::Ok, -1, 1},  // a C1 control is no character
      {"ANSI_X3.4-1968", "\xe4", Status::Ok, -1, 1},
      {"IBM850", "\x84", Status::Ok, 0x84, 1},
      {"GB18030", "\x81\x30\x89\x30", Status::Ok, 0x99, 4},
      {"GB18030", "\x81\x30", Status::Incomplete, -1, 1},
      {"BIG5", "\xa4\x41", Status::Ok, -1, 2},
  };
  for (const Case& c : cases) {
    Charset::Typed typed = Charset(c.codeset).typed(c.bytes);
    EXPECT_EQ(typed.status, c.status) << c.codeset << " " << testing::PrintToString(c.bytes);
    EXPECT_EQ(typed.cp850, c.cp850) << c.codeset << " " << testing::PrintToString(c.bytes);
    if (c.status != Status::Incomplete) {
      EXPECT_EQ(typed.length, c.length) << c.codeset << " " << testing::PrintToString(c.bytes);
    }
  }
  EXPECT_TRUE(Charset("ISO-8859-1").c1_controls());
  EXPECT_TRUE(Charset("ANSI_X3.4-1968").c1_controls());
  EXPECT_FALSE(Charset("KOI8-R").c1_controls()) << "its 0x80..0x9F are box drawing";
  EXPECT_FALSE(Charset("GB18030").c1_controls());
  EXPECT_FALSE(Charset("UTF-8").c1_controls()) << "there C1 comes as U+0080..U+009F";
}

// korvent's own words: real umlauts where the set has them, spelt out where it has not.
TEST(Charset, OwnWordsInTheLocalesSet) {
  struct Case {
    const char* codeset;
    std::string written;
  };
  const std::string text = "Größe für Äpfel: é";
  // Some literals are split because a hex escape takes in every hex digit after it: "\xdf"
  // followed directly by e would be read as \xdfe.
  const Case cases[] = {
      {"UTF-8", text},
      {"ISO-8859-1",
       "Gr\xf6\xdf"
       "e f\xfcr \xc4pfel: \xe9"},
      {"IBM850",
       "Gr\x94\xe1"
       "e f\x81r \x8epfel: \x82"},
      {"ANSI_X3.4-1968", "Groesse fuer Aepfel: e"},
      {"KOI8-R", "Groesse fuer Aepfel: e"},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(Charset(c.codeset).words(text), c.written) << c.codeset;
  }
}

}  // namespace
