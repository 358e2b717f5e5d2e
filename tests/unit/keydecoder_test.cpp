#include "console/internal/keydecoder.h"

#include <gtest/gtest.h>

#include <array>
#include <string>
#include <vector>

#include "console/keys.h"
#include "encoding/charset.h"

namespace {

const Charset kUtf8("UTF-8");
const Charset kLatin1("ISO-8859-1");
const Charset kBig5("BIG5");
const Charset kGb18030("GB18030");
const Charset kEucJp("EUC-JP");

// What the queries tell the decoder while an answer is on its way.
const KeyDecoder::Told kAnswerAwaited{{true, true, false}, false};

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

TEST(KeyDecoder, PastedCharactersAreMarkedAndPastedControlsDropped) {
  KeyDecoder::Options utf8{50, -1, &kUtf8};
  const Case cases[] = {
      {"\x1b[200~ab\x1b[201~c", {key::pasted('A'), key::pasted('B'), 'C'}},
      {"\x1b[200~2:24/1.0\r\n\x1b[201~",
       {key::pasted('2'), key::pasted(':'), key::pasted('2'), key::pasted('4'), key::pasted('/'),
        key::pasted('1'), key::pasted('.'), key::pasted('0')}},
      {"\x1b[200~\x1b\t\x7f\x1b[A\x1b[201~",
       {key::pasted('['), key::pasted('A')}},  // ESC, Tab, Backspace dropped
      {"\x1b[200~\xc3\xa4\x1b[201~", {key::pasted(0x84 - 256)}},
      {"\x1b[200~\x1b", {}},               // a lone ESC in a paste is never Esc
      {"\x1b[200~\x1b\x1b[201~x", {'X'}},  // nor does it hide the end marker
      {"\x1b[200~\x1b[Ab\x1b[201~", {key::pasted('['), key::pasted('A'), key::pasted('B')}},
      // A C1 introducer starts nothing in a paste either: it is a control, dropped alone.
      {"\x1b[200~\xc2\x9b"
       "A\x1b[201~",
       {key::pasted('A')}},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(decode_all(c.bytes, utf8), c.keys) << testing::PrintToString(c.bytes);
  }

  KeyDecoder split(utf8);
  split.feed("\x1b[200~a\x1b[20");
  EXPECT_EQ(split.next(0), key::pasted('A'));
  EXPECT_EQ(split.next(10), std::nullopt);
  split.feed("1~b");
  EXPECT_EQ(split.next(0), 'B') << "an end marker split across reads";

  KeyDecoder esc_in_paste(utf8);
  esc_in_paste.feed("\x1b[200~\x1b");
  EXPECT_EQ(esc_in_paste.next(0), std::nullopt);
  EXPECT_EQ(esc_in_paste.wait_ms(), KeyDecoder::kSequenceWaitMs)
      << "an ESC in a paste waits as long for the end marker as the decoder says it will";

  // A stalled link: the paste goes on after a pause of the sequence wait and more; only a
  // silence of seconds ends it.
  KeyDecoder stalled(utf8);
  stalled.feed("\x1b[200~a");
  EXPECT_EQ(stalled.next(0), key::pasted('A'));
  EXPECT_EQ(stalled.wait_ms(), KeyDecoder::kPasteStallMs);
  EXPECT_EQ(stalled.next(KeyDecoder::kSequenceWaitMs * 2), std::nullopt);
  stalled.feed("b\r");
  EXPECT_EQ(stalled.next(0), key::pasted('B')) << "still pasted after a pause";
  EXPECT_EQ(stalled.next(0), std::nullopt) << "and its line end still dropped";
  EXPECT_EQ(stalled.next(KeyDecoder::kPasteStallMs), std::nullopt);
  stalled.feed("b");
  EXPECT_EQ(stalled.next(0), 'B') << "a silence of seconds ends a paste without its end marker";

  // Past the cap a paste's bytes are dropped to its end marker, never typed.
  KeyDecoder long_paste(utf8);
  long_paste.feed("\x1b[200~" + std::string(KeyDecoder::kMaxPaste + 10, 'a') + "\rLAQ" +
                  "\x1b[201~x");
  std::size_t pasted = 0;
  std::vector<int> typed;
  while (std::optional<int> code = long_paste.next(0)) {
    if (key::is_pasted(*code)) {
      ++pasted;
    } else {
      typed.push_back(*code);
    }
  }
  EXPECT_EQ(pasted, KeyDecoder::kMaxPaste);
  EXPECT_EQ(typed, std::vector<int>{'X'}) << "only the key after the end marker";
  EXPECT_EQ(long_paste.pastes(), 1U);
}

TEST(KeyDecoder, ZeroBytesAndSignalCharactersInAPasteAreDroppedAlone) {
  KeyDecoder::Options utf8{50, -1, &kUtf8};
  const Case cases[] = {
      // In the address field a paste of "2:24" and a zero byte: the end marker stays whole.
      {std::string("\x1b[200~2:24\0\x1b[201~", 17),
       {key::pasted('2'), key::pasted(':'), key::pasted('2'), key::pasted('4')}},
      {std::string("\x1b[200~\0a\x1b[201~", 14), {key::pasted('A')}},
      {"\x1b[200~\x03\x1a\x1cq\x1b[201~", {key::pasted('Q')}},
      // Outside a paste a zero byte is never paired with an ESC: Ctrl-Space, then Up.
      {std::string("\0\x1b[A", 4), {key::kUp}},
      {std::string("\0H", 2), {key::kUp}},  // the PC form stays
  };
  for (const Case& c : cases) {
    EXPECT_EQ(decode_all(c.bytes, utf8), c.keys) << testing::PrintToString(c.bytes);
  }
}

TEST(KeyDecoder, OnlyAKeyCarriesAltAnEscBeforeAnythingElseIsEsc) {
  KeyDecoder::Options utf8{50, -1, &kUtf8};
  using Action = key::Mouse::Action;
  const Case cases[] = {
      // In the menu: Esc, then a paste that is dropped there; never four ticks.
      {"\x1b\x1b[200~ILAQ\x1b[201~",
       {key::kEsc, key::pasted('I'), key::pasted('L'), key::pasted('A'), key::pasted('Q')}},
      {"\x1b\x1b[<0;12;5M", {key::kEsc, key::mouse({Action::Click, 12, 5})}},
      {"\x1b\x1b[?62;22cx", {key::kEsc, 'X'}},    // an answer
      {"\x1b\x1b[?1006;2$yx", {key::kEsc, 'X'}},  // a mode report
      {"\x1b\x1b[>84;0;0cx", {key::kEsc, 'X'}},   // the secondary attributes
      {"\x1b\x1b]0;t\x07x", {key::kEsc, 'X'}},    // a string
      {"\x1b\x1b[Mabcx", {key::kEsc, 'X'}},       // the old mouse report
      {"\x1b\x1b[Ax", {'X'}},                     // Alt+Up stays dropped whole
      {"\x1b\x1bOPx", {'X'}},                     // Alt+F1
      {"\x1b\x1b[23~x", {'X'}},                   // Alt+F11, no key of ours
  };
  for (const Case& c : cases) {
    EXPECT_EQ(decode_all(c.bytes, utf8), c.keys) << testing::PrintToString(c.bytes);
  }
}

TEST(KeyDecoder, WhileAnAnswerIsAwaitedALoneEscWaitsAsLongAsASequence) {
  KeyDecoder decoder({50, -1, &kUtf8});
  decoder.tell(kAnswerAwaited);
  decoder.feed("\x1b");
  EXPECT_EQ(decoder.wait_ms(), KeyDecoder::kSequenceWaitMs);
  EXPECT_EQ(decoder.next(100), std::nullopt) << "perhaps an answer cut after its ESC";
  decoder.feed("[?62;22c");
  EXPECT_EQ(decoder.next(0), std::nullopt) << "it was: no key";
  std::vector<answers::Answer> heard = decoder.take_heard();
  ASSERT_EQ(heard.size(), 1U);
  EXPECT_EQ(heard[0].kind, answers::Answer::Kind::DeviceAttributes) << "handed on";
  EXPECT_TRUE(decoder.take_heard().empty()) << "once";
  decoder.tell({});
  decoder.feed("\x1b");
  EXPECT_EQ(decoder.wait_ms(), 50) << "the Esc wait once nothing is awaited";
  EXPECT_EQ(decoder.next(50), key::kEsc);
}

// Answers are told apart from keys, whole, whatever comes around them; a cursor position only
// while one is awaited, since Shift-F3 looks the same.
TEST(KeyDecoder, AnswersAreHandedOnAndNeverKeys) {
  using Kind = answers::Answer::Kind;
  const KeyDecoder::Told position{{true, false, true}, false};
  const struct {
    std::string bytes;
    KeyDecoder::Told told;
    std::vector<Kind> heard;
    std::vector<int> keys;
  } cases[] = {
      {"\x1b[?1u\x1b[>84;0;0c\x1b[?1006;2$y\x1b[0n\x1b[?62ca",
       kAnswerAwaited,
       {Kind::KeyboardFlags, Kind::SecondaryAttributes, Kind::SgrMouseMode, Kind::StatusReport,
        Kind::DeviceAttributes},
       {'A'}},
      {"a\x1b[0nb", {}, {Kind::StatusReport}, {'A', 'B'}},  // late: still no key
      {"\x1b[24;80R", position, {Kind::CursorPosition}, {}},
      {"\x1b[1;2R", {}, {}, {kF3}},            // Shift-F3 while no position is awaited
      {"\x1b[3nx\x1b[?1;2$y", {}, {}, {'X'}},  // no answer of ours: dropped
      {"\x1b\x1b[0n", kAnswerAwaited, {Kind::StatusReport}, {key::kEsc}},  // Esc, then it
  };
  for (const auto& c : cases) {
    KeyDecoder decoder({50, -1, &kUtf8});
    decoder.tell(c.told);
    decoder.feed(c.bytes);
    std::vector<int> keys;
    while (auto code = decoder.next(10000)) {
      keys.push_back(*code);
    }
    std::vector<Kind> heard;
    for (const answers::Answer& answer : decoder.take_heard()) {
      heard.push_back(answer.kind);
    }
    EXPECT_EQ(heard, c.heard) << testing::PrintToString(c.bytes);
    EXPECT_EQ(keys, c.keys) << testing::PrintToString(c.bytes);
  }
  KeyDecoder decoder({50, -1, &kUtf8});
  decoder.tell(position);
  decoder.feed("\x1b[30;100R");
  EXPECT_EQ(decoder.next(0), std::nullopt);
  std::vector<answers::Answer> heard = decoder.take_heard();
  ASSERT_EQ(heard.size(), 1U);
  EXPECT_EQ(heard[0].value, 30) << "the row";
  EXPECT_EQ(heard[0].second, 100) << "the column";
}

TEST(KeyDecoder, TheByteSentIsTheOneTheDriverWouldHaveSeen) {
  const struct {
    std::string bytes;
    int sent;
  } cases[] = {
      {"\x03", 0x03},  // Ctrl-C
      {"\x7f", 0x7F},  // Backspace's byte, not its key
      {"\r", '\r'},    // Enter as sent, not as the key Enter
      {"q", 'q'},      // a letter, before its folding to Q
      {"Q", 'Q'},
      {"\x1b[99;5u", 0x03},         // the keyboard protocol's Ctrl-C
      {"\x1b[122;5u", 0x1A},        // and its Ctrl-Z
      {"\x1b[A", -1},               // a sequence
      {"\xc3\xa4", -1},             // a character of two bytes
      {"\x1b[200~q\x1b[201~", -1},  // pasted
  };
  for (const auto& c : cases) {
    KeyDecoder decoder({50, -1, &kUtf8});
    decoder.feed(c.bytes);
    ASSERT_NE(decoder.next(10000), std::nullopt) << testing::PrintToString(c.bytes);
    EXPECT_EQ(decoder.sent_byte(), c.sent) << testing::PrintToString(c.bytes);
  }
}

TEST(KeyDecoder, EscThenAControlByteIsEscButAltAndAKeyIsNothing) {
  KeyDecoder::Options utf8{50, -1, &kUtf8};
  const Case cases[] = {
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

TEST(KeyDecoder, AltZeroIsF10AndAltOneIsF1) {
  const Case cases[] = {
      {"\x1b"
       "0",
       {key::kF10}},  // as terminals send Alt, and tmux a quick Esc, 0
      {"\x1b"
       "1",
       {key::kF1}},
      {"\x1b[48;3u\x1b[49;3u", {key::kF10, key::kF1}},  // the keyboard protocol's form
      {"\x1b"
       "2x\x1b[50;3ux",
       {'X', 'X'}},  // any other Alt+digit is nothing
      {"0"
       "1",
       {'0', '1'}},            // a lone digit stays a digit
      {"\x1b[48;7ux", {'X'}},  // Ctrl+Alt+0 is no F10
  };
  for (const Case& c : cases) {
    EXPECT_EQ(decode_all(c.bytes, {50, -1, &kUtf8}), c.keys) << testing::PrintToString(c.bytes);
  }
  KeyDecoder decoder({50, -1, nullptr});
  decoder.feed("\x1b");
  EXPECT_EQ(decoder.next(50), key::kEsc) << "a lone Esc stays Esc";
  decoder.feed("0");
  EXPECT_EQ(decoder.next(0), '0');
}

TEST(KeyDecoder, LoneEscWaitsForTheEscWait) {
  KeyDecoder decoder({50, -1, nullptr});
  decoder.feed("\x1b");
  EXPECT_EQ(decoder.next(0), std::nullopt);
  EXPECT_EQ(decoder.wait_ms(), 50);
  EXPECT_EQ(decoder.next(49), std::nullopt);
  EXPECT_EQ(decoder.next(50), key::kEsc);
  EXPECT_EQ(decoder.wait_ms(), -1);

  KeyDecoder slow({200, -1, nullptr});  // ESCDELAY=200
  slow.feed("\x1b");
  EXPECT_EQ(slow.next(150), std::nullopt);
  slow.feed("[A");
  EXPECT_EQ(slow.next(0), key::kUp) << "a sequence that arrives inside the wait";
}

TEST(KeyDecoder, StartedSequenceWaitsLongerThenIsDropped) {
  KeyDecoder decoder({50, -1, nullptr});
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
  KeyDecoder::Options options{50, -1, &kLatin1};
  const Case cases[] = {
      {"\xe4", {0x84 - 256}},        // ä in ISO 8859-1, alone: no wait for more
      {"\xe4x", {0x84 - 256, 'X'}},  // not UTF-8: a byte of the set
      {"\xdf", {0xE1 - 256}},        // ß
      {"\xa4", {0xCF - 256}},        // ¤
      // UTF-8 means nothing here, however reads split it: Ã and ¤, â, a C1 control and ¬.
      {"\xc3\xa4", {0xC7 - 256, 0xCF - 256}},
      {"\xe2\x82\xacx", {0x83 - 256, 0xAA - 256, 'X'}},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(decode_all(c.bytes, options), c.keys) << testing::PrintToString(c.bytes);
  }
}

TEST(KeyDecoder, MultibyteLocalesAreReadACharacterAtATime) {
  struct LocaleCase {
    const Charset* charset;
    std::string bytes;
    std::vector<int> keys;
  };
  const LocaleCase cases[] = {
      {&kBig5, "\xa4\x41x", {'X'}},                   // 乙: its trail byte A is no key
      {&kGb18030, "\x81\x41x", {'X'}},                // 丄
      {&kGb18030, "\xd2\xd2x", {'X'}},                // 乙
      {&kGb18030, "\x81\x30\x89\x30", {0x99 - 256}},  // Ö, in four bytes
      {&kEucJp, "\x8f\xaa\xd3", {0x99 - 256}},        // Ö, in three
      {&kEucJp, "\xa4\xa2x", {'X'}},                  // あ
  };
  for (const LocaleCase& c : cases) {
    EXPECT_EQ(decode_all(c.bytes, {50, -1, c.charset}), c.keys) << testing::PrintToString(c.bytes);
  }
  KeyDecoder decoder({50, -1, &kGb18030});
  decoder.feed("\x81\x30");
  EXPECT_EQ(decoder.next(10), std::nullopt) << "half a character waits for the rest";
  decoder.feed("\x89\x30");
  EXPECT_EQ(decoder.next(0), 0x99 - 256);
}

TEST(KeyDecoder, StringsAreDroppedWholePayloadAndTerminator) {
  for (const KeyDecoder::Options& options :
       {KeyDecoder::Options{50, -1, &kUtf8}, KeyDecoder::Options{50, -1, &kLatin1}}) {
    const Case cases[] = {
        {"\x1b]11;rgb:ffff/ffff/ffff\x1b\\x", {'X'}},  // a colour report, ended by ST
        {"\x1b]0;GLUR\x07x", {'X'}},                   // ended by BEL
        {"\x1bP1$r0;1m\x1b\\x", {'X'}},                // DCS with a K-free reply
        {"\x1bPKILL\x1b\\x", {'X'}},
        {"\x1b_Gi=1;OK\x1b\\x", {'X'}},         // APC
        {"\x1b^pm\x1b\\x", {'X'}},              // PM
        {"\x1bXsos\x1b\\x", {'X'}},             // SOS
        {"\x1b]0;ab\x1b[Ax", {key::kUp, 'X'}},  // an ESC that is no ST ends it
        // No answer outstanding and no end with it: Alt+], and the keys after it are keys.
        {"\x1b]0;ab", {'0', ';', 'A', 'B'}},
        {"\x1bPq", {'Q'}},  // Alt+Shift+P
    };
    for (const Case& c : cases) {
      EXPECT_EQ(decode_all(c.bytes, options), c.keys) << testing::PrintToString(c.bytes);
    }
  }
  KeyDecoder decoder({50, -1, &kUtf8});
  decoder.tell(kAnswerAwaited);  // a terminal's answer, still arriving
  decoder.feed("\x1b]11;rgb");
  EXPECT_EQ(decoder.next(499), std::nullopt);
  EXPECT_EQ(decoder.next(500), std::nullopt) << "an unfinished string gives no key";
  decoder.feed("x");
  EXPECT_EQ(decoder.next(0), 'X');
}

TEST(KeyDecoder, OverlongStringIsSkippedToItsTerminator) {
  KeyDecoder decoder({50, -1, &kUtf8});
  decoder.tell(kAnswerAwaited);
  decoder.feed("\x1b]0;");
  for (int i = 0; i < 10000; ++i) {
    decoder.feed("LIQUAPRS");
    ASSERT_EQ(decoder.next(0), std::nullopt);
  }
  EXPECT_EQ(decoder.wait_ms(), -1) << "only the terminator can end it";
  decoder.feed("\x1b");
  EXPECT_EQ(decoder.next(1000), std::nullopt);
  decoder.feed("\\q");
  EXPECT_EQ(decoder.next(0), 'Q');
}

TEST(KeyDecoder, EightBitIntroducersActAsTheirSevenBitForms) {
  const Case latin1[] = {
      {"\x9b"
       "A",
       {key::kUp}},
      {"\x8fP", {key::kF1}},
      {"\x9b"
       "21~",
       {key::kF10}},
      {"\x9d"
       "0;t\x9cx",
       {'X'}},  // OSC ended by 8-bit ST
      {"\x90"
       "1$r\x07x",
       {'X'}},           // DCS
      {"\x9cx", {'X'}},  // a stray ST
  };
  for (const Case& c : latin1) {
    EXPECT_EQ(decode_all(c.bytes, {50, -1, &kLatin1}), c.keys) << testing::PrintToString(c.bytes);
  }
  const Case utf8[] = {
      {"\xc2\x9b"
       "A",
       {key::kUp}},
      {"\xc2\x8fP", {key::kF1}},
      {"\xc2\x9d"
       "0;t\xc2\x9cx",
       {'X'}},
      {"\x1b]0;\xc4\x9c\x07x", {'X'}},  // Ĝ holds the byte 9C: no terminator there
  };
  for (const Case& c : utf8) {
    EXPECT_EQ(decode_all(c.bytes, {50, -1, &kUtf8}), c.keys) << testing::PrintToString(c.bytes);
  }
  EXPECT_EQ(decode_all("\x9b"
                       "A",
                       {50, -1, nullptr}),
            (std::vector<int>{0x9B - 256, 'A'}))
      << "in code page 850 the byte is a letter";
}

TEST(KeyDecoder, MouseReportsModeReportsAndAltSequencesAreNoKeys) {
  KeyDecoder::Options utf8{50, -1, &kUtf8};
  const Case cases[] = {
      {"\x1b[M !!x", {'X'}},  // old mouse report: three bytes with it
      {"\x1b[M\x20\x7f\x7fx", {'X'}},
      {"\x1b[?1;2$yx", {'X'}},      // a mode report, not rxvt's $ and a typed y
      {"\x1b[2$", {key::kInsert}},  // rxvt's Shift+Insert still is one
      {"\x1b\x1b[Ax", {'X'}},       // Alt+Up in rxvt: dropped, never Esc
      {"\x1b\x1bOPx", {'X'}},
      {"\x1b\x1b", {key::kEsc, key::kEsc}},  // two Esc presses stay two
      {"\x1b\x1b[", {}},                     // Alt and a cut sequence: dropped on time
      {"\x1b\x1b\r", {key::kEsc, key::kEsc, key::kEnter}},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(decode_all(c.bytes, utf8), c.keys) << testing::PrintToString(c.bytes);
  }
}

TEST(KeyDecoder, Utf8InputBecomesCodePageBytes) {
  KeyDecoder::Options utf8{50, -1, &kUtf8};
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
  KeyDecoder decoder({50, -1, &kUtf8});
  decoder.feed("\xC3");
  EXPECT_EQ(decoder.next(10), std::nullopt);
  decoder.feed("\xA4");
  EXPECT_EQ(decoder.next(0), 0x84 - 256);
}

TEST(KeyDecoder, TerminalEraseCharacterIsBackspace) {
  EXPECT_EQ(decode_all("\x17", {50, 0x17, nullptr}), (std::vector<int>{key::kBackspace}));
  EXPECT_EQ(decode_all("\x17", {50, -1, nullptr}), (std::vector<int>{0x17}));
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

namespace {

// A decoder told that the terminal speaks the keyboard protocol.
KeyDecoder speaking_protocol() {
  KeyDecoder decoder({50, -1, &kUtf8});
  decoder.tell({{}, true});
  return decoder;
}

std::vector<int> decode_in_protocol(const std::string& bytes) {
  KeyDecoder decoder = speaking_protocol();
  decoder.feed(bytes);
  std::vector<int> keys;
  while (auto code = decoder.next(10000)) {
    keys.push_back(*code);
  }
  return keys;
}

TEST(KeyDecoder, ProtocolKeysAreTheirLegacyKeys) {
  const Case cases[] = {
      {"\x1b[27u", {key::kEsc}},
      {"\x1b[27;2u", {key::kEsc}},
      {"\x1b[27;3u", {}},  // Alt+Esc
      {"\x1b[108;5u", {key::kCtrlL}},
      {"\x1b[113;5u\x1b[117;5u", {key::kCtrlQ, key::kCtrlU}},
      {"\x1b[108;6u", {key::kCtrlL}},    // Ctrl+Shift+L
      {"\x1b[108;69u", {key::kCtrlL}},   // with Caps Lock
      {"\x1b[108;133u", {key::kCtrlL}},  // with Num Lock
      {"\x1b[99;5u", {0x03}},            // Ctrl-C: korvent raises SIGINT for it
      {"\x1b[122;5u\x1b[92;5u", {0x1A, 0x1C}},
      {"\x1b[104;5u", {key::kBackspace}},             // Ctrl-H, as a legacy terminal sends it
      {"\x1b[91;5u", {key::kEsc}},                    // Ctrl-[
      {"\x1b[32;5u\x1b[50;5ux", {'X'}},               // Ctrl-Space, Ctrl-2: no control byte
      {"\x1b[110;3u\x1b[110;7u\x1b[110;9ux", {'X'}},  // Alt, Ctrl+Alt, Super
      {"\x1b[13u\x1b[13;5u", {key::kEnter, key::kEnter}},
      {"\x1b[9;2u", {0x09}},
      {"\x1b[127;5u", {key::kBackspace}},
      {"\x1b[97u\x1b[228u\x1b[8364ux", {'A', 0x84 - 256, 'X'}},        // text; € has no byte
      {"\x1b[57400u\x1b[57409u\x1b[57414u", {'1', '.', key::kEnter}},  // the keypad
      {"\x1b[57419u\x1b[57426;5u\x1b[57427ux", {key::kUp, key::kDelete, 'X'}},
      {"\x1b[57441;2ux", {'X'}},  // a modifier key alone
      {"\x1b[1;5P\x1b[P\x1b[13~\x1b[1;2S", {key::kF1, key::kF1, 0xFF3D, 0xFF3E}},
      {"\x1b[21;5~\x1b[1;5A", {key::kF10, key::kUp}},
      {"\x1b[u\x1b[;5ux", {'X'}},  // no key code
  };
  for (const Case& c : cases) {
    EXPECT_EQ(decode_in_protocol(c.bytes), c.keys) << testing::PrintToString(c.bytes);
  }
}

TEST(KeyDecoder, WhereTheProtocolIsSpokenALoneEscIsDroppedAfterTheSequenceWait) {
  KeyDecoder before_push = speaking_protocol();
  before_push.feed("\x1b");
  EXPECT_EQ(before_push.next(50), key::kEsc)
      << "typed before the terminal had the push: Esc until a key in the protocol's form came";

  KeyDecoder decoder = speaking_protocol();
  decoder.feed("\x1b[109u");
  EXPECT_EQ(decoder.next(0), 'M');
  decoder.feed("\x1b");
  EXPECT_EQ(decoder.wait_ms(), KeyDecoder::kSequenceWaitMs) << "no Esc wait to decide on";
  EXPECT_EQ(decoder.next(100), std::nullopt);
  EXPECT_EQ(decoder.next(500), std::nullopt) << "dropped, never Esc";
  decoder.feed("\x1b\x1b");
  EXPECT_EQ(decoder.next(500), std::nullopt);
  EXPECT_EQ(decoder.next(1000), std::nullopt);
  decoder.feed("\x1b\x1b[0n");
  EXPECT_EQ(decoder.next(0), std::nullopt) << "nor before an answer";
  EXPECT_EQ(decoder.take_heard().size(), 1U);
  decoder.feed("\x1b\rx\x1b[27u");
  EXPECT_EQ(decoder.next(0), key::kEnter) << "a control byte after it is still a key";
  EXPECT_EQ(decoder.next(0), 'X');
  EXPECT_EQ(decoder.next(0), key::kEsc) << "CSI 27 u at once, with no wait";
  EXPECT_EQ(decode_all("\x1b[27u"), (std::vector<int>{key::kEsc})) << "before any answer too";
}

TEST(KeyDecoder, MouseReportsAreClicksAndWheelStepsOnly) {
  using Action = key::Mouse::Action;
  auto at = [](Action action, int col, int row) { return key::mouse({action, col, row}); };
  const Case cases[] = {
      {"\x1b[<0;12;5M", {at(Action::Click, 12, 5)}},
      {"\x1b[<0;12;5m", {}},                             // the release
      {"\x1b[<16;80;25M", {at(Action::Click, 80, 25)}},  // with Ctrl
      {"\x1b[<64;3;4M\x1b[<65;3;4M", {at(Action::WheelUp, 3, 4), at(Action::WheelDown, 3, 4)}},
      {"\x1b[<1;2;3M\x1b[<2;2;3M\x1b[<32;2;3M\x1b[<35;2;3M\x1b[<66;2;3M\x1b[<128;2;3Mx",
       {'X'}},  // middle, right, drags, motion, the wheel sideways, more buttons
      {"\x1b[<0;300;900M", {at(Action::Click, 255, 255)}},  // far outside: past every line
      {"\x1b[<0;0;5M\x1b[<0;5Mx", {'X'}},                   // no such cell
  };
  for (const Case& c : cases) {
    EXPECT_EQ(decode_all(c.bytes, {50, -1, &kUtf8}), c.keys) << testing::PrintToString(c.bytes);
  }
  key::Mouse event = key::mouse_event(at(Action::WheelDown, 74, 17));
  EXPECT_EQ(event.action, Action::WheelDown);
  EXPECT_EQ(event.col, 74);
  EXPECT_EQ(event.row, 17);
  EXPECT_FALSE(key::is_mouse(key::kF10));
  EXPECT_FALSE(key::is_mouse(key::pasted('A')));
}

// A screen centred in a window of 120x40 has 20 columns and 7 rows before it: positions are the
// screen's, and a click beside it lands on no cell of it.
TEST(KeyDecoder, MousePositionsAreTheScreensWhereverItSits) {
  using Action = key::Mouse::Action;
  auto at = [](Action action, int col, int row) { return key::mouse({action, col, row}); };
  const std::pair<std::string, int> cases[] = {
      {"\x1b[<0;22;9M", at(Action::Click, 2, 2)},
      {"\x1b[<0;100;32M", at(Action::Click, 80, 25)},
      {"\x1b[<0;5;3M", at(Action::Click, 0, 0)},       // above and left of the screen
      {"\x1b[<0;110;30M", at(Action::Click, 90, 23)},  // right of it
      {"\x1b[<65;1;1M", at(Action::WheelDown, 0, 0)},  // the wheel counts anywhere
  };
  for (const auto& [bytes, code] : cases) {
    KeyDecoder decoder({50, -1, &kUtf8});
    decoder.set_margins(20, 7);
    decoder.feed(bytes);
    EXPECT_EQ(decoder.next(0), code) << testing::PrintToString(bytes);
  }
}

}  // namespace
