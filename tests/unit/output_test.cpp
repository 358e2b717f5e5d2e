#include "console/output.h"

#include <gtest/gtest.h>

#include <string>

#include "console/cp850.h"

namespace {

class Output : public ::testing::Test {
 protected:
  void SetUp() override {
    out_set_utf8(false);
    out_discard();
  }
  void TearDown() override {
    out_set_utf8(false);
    out_discard();
  }
};

TEST_F(Output, PrimitivesWriteExactBytes) {
  struct Case {
    void (*draw)();
    std::string bytes;
  };
  const Case cases[] = {
      {[] { setcolor(33, 34); }, "\x1b[1;33;44m"}, {[] { setcolor(37, 30); }, "\x1b[1;37;40m"},
      {[] { gotoxy(39, 5); }, "\x1b[5;39H"},       {[] { gotoxy(0, 0); }, "\x1b[0;0H"},
      {[] { clrscr(); }, "\x1b[1;37;40m\x1b[2J"},  {[] { beep(); }, "\x07"},
  };
  for (const Case& c : cases) {
    out_discard();
    c.draw();
    EXPECT_EQ(out_pending(), c.bytes);
  }
}

TEST_F(Output, TranslatesCodePageOnlyWhenAskedAndKeepsSequences) {
  const std::string picture = "\x1b[1;33;44m\xC9\xCD\xBB M\x81ller \x84\xE1";
  out_raw(picture);
  EXPECT_EQ(out_pending(), picture);
  out_discard();
  out_set_utf8(true);
  out_raw(picture);
  EXPECT_EQ(out_pending(), "\x1b[1;33;44m╔═╗ Müller äß");
}

TEST_F(Output, CodePageTableRoundTrips) {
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

TEST_F(Output, NodeTextNeverCarriesControlBytes) {
  out_text("a\x1b[2Jb\x07%s");
  EXPECT_EQ(out_pending(), "a?[2Jb?%s");
  out_discard();
  out_set_utf8(true);
  out_text("a\x1b[2J\x81");
  EXPECT_EQ(out_pending(), "a←[2Jü");
}

TEST_F(Output, KeepsWhatWasSentSinceTheLastClear) {
  out_raw("old");
  clrscr();
  gotoxy(1, 2);
  beep();
  out_text("new");
  EXPECT_EQ(out_since_clear(), "\x1b[1;37;40m\x1b[2J\x1b[2;1Hnew") << "no bell in the replay";
}

}  // namespace
