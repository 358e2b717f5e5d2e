#include "console/internal/keydecoder.h"

#include <gtest/gtest.h>

#include <array>
#include <string>
#include <vector>

#include "console/keys.h"

namespace {

constexpr int kF2 = 0xFF3C;
constexpr int kF3 = 0xFF3D;
constexpr int kF4 = 0xFF3E;
constexpr int kF5 = 0xFF3F;
constexpr int kF6 = 0xFF40;
constexpr int kF9 = 0xFF43;

// Every key the bytes decide once they have all arrived and enough time has passed.
std::vector<int> decode_all(const std::string& bytes, KeyDecoder::Options options = {}) {
  KeyDecoder decoder(options);
  decoder.feed(bytes);
  std::vector<int> keys;
  while (auto code = decoder.next(10000)) {
    keys.push_back(*code);
  }
  return keys;
}

struct Case {
  std::string bytes;
  std::vector<int> keys;
};

TEST(KeyDecoder, TranslatesTerminalSequences) {
  const Case cases[] = {
      {"\x1b[A", {key::kUp}},    {"\x1b[B", {key::kDown}},    {"\x1b[C", {key::kRight}},
      {"\x1b[D", {key::kLeft}},  {"\x1bOA", {key::kUp}},      {"\x1bOD", {key::kLeft}},
      {"\x1b[H", {key::kHome}},  {"\x1bOH", {key::kHome}},    {"\x1b[1~", {key::kHome}},
      {"\x1b[7~", {key::kHome}}, {"\x1b[F", {key::kEnd}},     {"\x1bOF", {key::kEnd}},
      {"\x1b[4~", {key::kEnd}},  {"\x1b[8~", {key::kEnd}},    {"\x1b[5~", {key::kPgUp}},
      {"\x1b[6~", {key::kPgDn}}, {"\x1b[2~", {key::kInsert}}, {"\x1b[3~", {key::kDelete}},
      {"\x1bOP", {key::kF1}},    {"\x1bOS", {kF4}},           {"\x1b[11~", {key::kF1}},
      {"\x1b[12~", {kF2}},       {"\x1b[13~", {kF3}},         {"\x1b[14~", {kF4}},
      {"\x1b[[A", {key::kF1}},   {"\x1b[[D", {kF4}},          {"\x1b[[E", {kF5}},
      {"\x1b[15~", {kF5}},       {"\x1b[17~", {kF6}},         {"\x1b[20~", {kF9}},
      {"\x1b[21~", {key::kF10}},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(decode_all(c.bytes), c.keys) << testing::PrintToString(c.bytes);
  }
}

TEST(KeyDecoder, ModifiersGiveTheSameKey) {
  const Case cases[] = {
      {"\x1b[1;5A", {key::kUp}}, {"\x1b[1;2D", {key::kLeft}}, {"\x1b[5;2~", {key::kPgUp}},
      {"\x1b[1;3P", {key::kF1}}, {"\x1b[21;5~", {key::kF10}}, {"\x1b[5$", {key::kPgUp}},
      {"\x1b[6^", {key::kPgDn}}, {"\x1b[3@", {key::kDelete}}, {"\x1bO5P", {key::kF1}},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(decode_all(c.bytes), c.keys) << testing::PrintToString(c.bytes);
  }
}

TEST(KeyDecoder, PlainBytesAndTheirFolding) {
  const Case cases[] = {
      {"a", {'A'}},
      {"A", {'A'}},
      {"z1 %", {'Z', '1', ' ', '%'}},
      {"\x7f", {key::kBackspace}},
      {"\x08", {key::kBackspace}},
      {"\r", {key::kEnter}},
      {"\n", {key::kEnter}},
      {"\x0c\x11\x15", {key::kCtrlL, key::kCtrlQ, key::kCtrlU}},
      {"\x84", {0x84 - 256}},  // without UTF-8 a byte from 0x80 is returned negative
      {std::string("\0H", 2), {key::kUp}},
      {std::string("\0\x85", 2), {0xFE85}},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(decode_all(c.bytes), c.keys) << testing::PrintToString(c.bytes);
  }
}

TEST(KeyDecoder, UnknownSequencesAreDroppedWhole) {
  const Case cases[] = {
      {"\x1b[23~x", {'X'}},      // F11: no key of ours
      {"\x1b[?1;2cx", {'X'}},    // a terminal's answer
      {"\x1b[200~y", {'Y'}},     // bracketed paste start
      {"\x1b[I\x1b[Oq", {'Q'}},  // focus in and out
      {"\x1b[1;2 qz", {'Z'}},    // intermediate byte
      {"\x1bOMq", {'Q'}},        // keypad Enter in application mode
      {"\x1b[[Zq", {'Q'}},
      {"\x1b[1\x07q", {0x07, 'Q'}},  // broken off: the stray byte stands alone
  };
  for (const Case& c : cases) {
    EXPECT_EQ(decode_all(c.bytes), c.keys) << testing::PrintToString(c.bytes);
  }
}

TEST(KeyDecoder, EscThenAControlByteIsEscButAltAndAKeyIsNothing) {
  KeyDecoder::Options utf8{50, true, -1, {}};
  const Case cases[] = {
      {"\x1b\x1b[A", {key::kEsc, key::kUp}},
      {"\x1b\r", {key::kEsc, key::kEnter}},
      {"\x1b\x7f", {key::kEsc, key::kBackspace}},
      {"\x1bnx", {'X'}},         // Alt-N in the menu must not end korvent
      {"\x1b x", {'X'}},         // Alt-Space
      {"\x1b\xc3\xa4x", {'X'}},  // Alt-ä
  };
  for (const Case& c : cases) {
    EXPECT_EQ(decode_all(c.bytes, utf8), c.keys) << testing::PrintToString(c.bytes);
  }
}

TEST(KeyDecoder, LoneEscWaitsForTheEscWait) {
  KeyDecoder decoder({50, false, -1, {}});
  decoder.feed("\x1b");
  EXPECT_EQ(decoder.next(0), std::nullopt);
  EXPECT_EQ(decoder.wait_ms(), 50);
  EXPECT_EQ(decoder.next(49), std::nullopt);
  EXPECT_EQ(decoder.next(50), key::kEsc);
  EXPECT_EQ(decoder.wait_ms(), -1);

  KeyDecoder slow({200, false, -1, {}});  // ESCDELAY=200
  slow.feed("\x1b");
  EXPECT_EQ(slow.next(150), std::nullopt);
  slow.feed("[A");
  EXPECT_EQ(slow.next(0), key::kUp) << "a sequence that arrives inside the wait";
}

TEST(KeyDecoder, StartedSequenceWaitsLongerThenIsDropped) {
  KeyDecoder decoder({50, false, -1, {}});
  decoder.feed("\x1b[");
  EXPECT_EQ(decoder.wait_ms(), KeyDecoder::kSequenceWaitMs);
  EXPECT_EQ(decoder.next(100), std::nullopt);
  decoder.feed("1;5");
  EXPECT_EQ(decoder.next(499), std::nullopt);
  EXPECT_EQ(decoder.next(500), std::nullopt) << "an unfinished sequence gives no key";
  EXPECT_EQ(decoder.wait_ms(), -1);
  decoder.feed("x");
  EXPECT_EQ(decoder.next(0), 'X');
}

TEST(KeyDecoder, ZeroByteWaitsForItsScanByteOnlyAsLongAsTheEscWait) {
  KeyDecoder decoder({});
  decoder.feed(std::string(1, '\0'));
  EXPECT_EQ(decoder.wait_ms(), 50);
  EXPECT_EQ(decoder.next(49), std::nullopt);
  decoder.feed("P");
  EXPECT_EQ(decoder.next(0), key::kDown) << "a scan byte inside the wait";

  decoder.feed(std::string(1, '\0'));  // Ctrl-Space
  EXPECT_EQ(decoder.next(50), std::nullopt) << "alone, it is dropped";
  EXPECT_EQ(decoder.wait_ms(), -1);
  decoder.feed("D");  // Shift-D later is a letter, not F10
  EXPECT_EQ(decoder.next(0), 'D');
}

TEST(KeyDecoder, OverlongSequenceIsDroppedToItsFinalByte) {
  const std::string params(KeyDecoder::kMaxSequence * 4, '1');
  EXPECT_EQ(decode_all("\x1b[" + params + "Ax"), (std::vector<int>{'X'}));
  EXPECT_EQ(decode_all("\x1b[" + params + ";2 ~y"), (std::vector<int>{'Y'}));
  EXPECT_EQ(decode_all("\x1bO" + params + "Pz"), (std::vector<int>{'Z'}));
  EXPECT_EQ(decode_all("\x1b[" + params + "\ra"), (std::vector<int>{key::kEnter, 'A'}))
      << "a control byte ends it and counts";

  // Fed in small pieces, as reads bring it: no key until the sequence is over, then the rest.
  KeyDecoder decoder({});
  decoder.feed("\x1b[");
  for (int i = 0; i < 10000; ++i) {
    decoder.feed("1;1;");
    ASSERT_EQ(decoder.next(0), std::nullopt);
  }
  EXPECT_EQ(decoder.wait_ms(), -1) << "nothing left to wait for";
  decoder.feed("Hq");
  EXPECT_EQ(decoder.next(0), 'Q');
}

TEST(KeyDecoder, LocaleBytesAreReadInTheLocalesSet) {
  std::array<int, 128> latin1{};
  latin1.fill(-1);
  latin1[0xE4 - 0x80] = 0x84;  // ä
  latin1[0xDF - 0x80] = 0xE1;  // ß
  KeyDecoder::Options options{50, false, -1, latin1};
  const Case cases[] = {
      {"\xe4", {0x84 - 256}},        // ä in ISO 8859-1, alone: no wait for more
      {"\xe4x", {0x84 - 256, 'X'}},  // not UTF-8: a byte of the set
      {"\xdf", {0xE1 - 256}},        // ß
      {"\xc3\xa4", {0x84 - 256}},    // valid UTF-8 counts in any locale
      {"\xa4x", {'X'}},              // ¤ has a code page byte, but not in this table
      {"\xe2\x82\xacx", {'X'}},      // € in UTF-8: a whole character without a byte
  };
  for (const Case& c : cases) {
    EXPECT_EQ(decode_all(c.bytes, options), c.keys) << testing::PrintToString(c.bytes);
  }
}

TEST(KeyDecoder, Utf8InputBecomesCodePageBytes) {
  KeyDecoder::Options utf8{50, true, -1, {}};
  const Case cases[] = {
      {"ä", {0x84 - 256}},      {"Ä", {0x8E - 256}}, {"ö", {0x94 - 256}},
      {"Ö", {0x99 - 256}},      {"ü", {0x81 - 256}}, {"Ü", {0x9A - 256}},
      {"ß", {0xE1 - 256}},      {"é", {0x82 - 256}}, {"€x", {'X'}},  // no code page byte: no key
      {"\x80x", {'X'}},                                              // stray continuation byte
      {"\xC3x", {'X'}},                                              // cut character
      {"\xE0\x83\xBCx", {'X'}},                                      // overlong form of ü
  };
  for (const Case& c : cases) {
    EXPECT_EQ(decode_all(c.bytes, utf8), c.keys) << testing::PrintToString(c.bytes);
  }
}

TEST(KeyDecoder, Utf8CharacterSplitAcrossReads) {
  KeyDecoder decoder({50, true, -1, {}});
  decoder.feed("\xC3");
  EXPECT_EQ(decoder.next(10), std::nullopt);
  decoder.feed("\xA4");
  EXPECT_EQ(decoder.next(0), 0x84 - 256);
}

TEST(KeyDecoder, TerminalEraseCharacterIsBackspace) {
  EXPECT_EQ(decode_all("\x17", {50, false, 0x17, {}}), (std::vector<int>{key::kBackspace}));
  EXPECT_EQ(decode_all("\x17", {50, false, -1, {}}), (std::vector<int>{0x17}));
}

TEST(KeyDecoder, AfterEndOfInputEveryKeyIsEsc) {
  KeyDecoder decoder({});
  decoder.feed("a\x1b[");
  decoder.close();
  EXPECT_EQ(decoder.next(0), 'A');
  EXPECT_EQ(decoder.next(0), key::kEsc) << "the cut sequence is dropped";
  EXPECT_EQ(decoder.next(0), key::kEsc);
  EXPECT_EQ(decoder.next(0), key::kEsc);
}

}  // namespace
