/*
 * Pins down the digest that SHS_Hash computes as five 32-bit words, and its text form. digest_text
 * hashes a whole string at once, while DigestOfStream takes input through add() and gives its
 * result with text(); both must agree wherever the input is cut. The digests recorded for the
 * shipped files depend on the same block and last-byte rules, so changing a rule breaks those too.
 */
#include "model/shs.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <fstream>
#include <iterator>
#include <string>
#include <string_view>
#include <utility>

#include "model/datafiles.h"

namespace {

struct Digest {
  std::uint32_t h[5] = {};
};

Digest digest_of(const std::string& bytes) {
  Digest d;
  SHS_Hash(reinterpret_cast<const unsigned char*>(bytes.data()), d.h, bytes.size());
  return d;
}

TEST(Shs, KnownVectors) {
  struct Case {
    std::string input;
    std::uint32_t words[5];
  };
  // 57 is the shortest length with (57-1) mod 64 = 56, so the last vector covers the case that
  // takes one block more.
  const Case cases[] = {
      {"abc", {0x8c27bea5, 0x14b0472d, 0xbd9d78a2, 0x3514f01a, 0xe8b57d94}},
      {"a", {0x81da0cdd, 0x0a629565, 0xb34fc6da, 0x2ac73e52, 0xde67cbcc}},
      {std::string(57, 'a'), {0x46b8f7b7, 0xcf41803f, 0x782eb1b4, 0xefa6292c, 0xa346b6a6}},
  };
  for (const Case& c : cases) {
    Digest d = digest_of(c.input);
    for (int k = 0; k < 5; ++k) {
      EXPECT_EQ(d.h[k], c.words[k]) << "input length " << c.input.size() << " word " << k;
    }
  }
}

// The differences are taken modulo 2^32: for "abc", 0x14b0472d - 0x8c27bea5 wraps around to
// 0x88888888.
TEST(Shs, WordsDifferByFixedAmounts) {
  for (std::size_t length : {1U, 55U, 56U, 63U, 64U, 65U, 120U, 1000U}) {
    std::string input(length, 'x');
    input[length / 2] = static_cast<char>(length);
    Digest d = digest_of(input);
    EXPECT_EQ(d.h[1] - d.h[0], 0x88888888U);
    EXPECT_EQ(d.h[2] - d.h[0], 0x3175B9FDU);
    EXPECT_EQ(d.h[3] - d.h[0], 0xA8ED3175U);
    EXPECT_EQ(d.h[4] - d.h[0], 0x5C8DBEEFU);
  }
}

TEST(Shs, LastByteCountsOnlyWhenItFallsPastByte55OfItsBlock) {
  // (L-1) mod 64 <= 55: the marker replaces the last byte.
  for (std::size_t length : {3U, 56U, 65U, 66U, 120U}) {
    std::string a(length, 'q');
    std::string b = a;
    b.back() = 'z';
    EXPECT_EQ(digest_text(a), digest_text(b)) << length;
  }
  // (L-1) mod 64 >= 56: one block more, and the last byte counts.
  for (std::size_t length : {57U, 60U, 63U, 64U, 121U}) {
    std::string a(length, 'q');
    std::string b = a;
    b.back() = 'z';
    EXPECT_NE(digest_text(a), digest_text(b)) << length;
  }
  EXPECT_EQ(digest_text("abc"), digest_text("abd"));
  EXPECT_NE(digest_text("abc"), digest_text("xbc")) << "only the last byte is ignored";
}

TEST(Shs, EmptyInputLeavesOutputUntouched) {
  // Filled with 1 to 5 so that any write shows, even one of zeros.
  std::uint32_t out[5] = {1, 2, 3, 4, 5};
  SHS_Hash(reinterpret_cast<const unsigned char*>(""), out, 0);
  for (int k = 0; k < 5; ++k) {
    EXPECT_EQ(out[k], static_cast<std::uint32_t>(k + 1));
  }
  EXPECT_EQ(digest_text(""), "");
}

TEST(Shs, DigestTextDropsLeadingZerosOfEachWord) {
  // The second word of "a", 0x0a629565, is written as a629565, so this text has 39 digits; no word
  // of "abc" starts with a zero, which leaves all 40.
  EXPECT_EQ(digest_text("a"), "81da0cdda629565b34fc6da2ac73e52de67cbcc");
  EXPECT_EQ(digest_text("abc"), "8c27bea514b0472dbd9d78a23514f01ae8b57d94");
}

// Input in pieces of any size gives the digest of the whole: the shipped files, and every
// length around a block's end, cut at every place that matters.
TEST(Shs, InputInPiecesHasTheDigestOfTheWhole) {
  auto in_pieces = [](const std::string& bytes, std::size_t piece) {
    DigestOfStream stream;
    // substr shortens the last piece to what is left; a piece size of 0 would never advance.
    for (std::size_t at = 0; at < bytes.size(); at += piece) {
      stream.add(std::string_view(bytes).substr(at, piece));
    }
    return stream.text();
  };
  for (auto [name, check] :
       {std::pair{"KORVENT.ANS", kShippedScreen}, {"KORVENT.HLP", kShippedHelp}}) {
    std::ifstream in(std::string(KORVENT_DATA_DIR) + "/" + name, std::ios::binary);
    std::string bytes{std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
    // Compared before any digest, so a file cut short is reported by its size.
    ASSERT_EQ(bytes.size(), check.size) << name;
    for (std::size_t piece : {1U, 63U, 64U, 65U, 4096U, 100000U}) {
      EXPECT_EQ(in_pieces(bytes, piece), check.digest) << name << " in pieces of " << piece;
    }
  }
  for (std::size_t length :
       {1U, 55U, 56U, 57U, 60U, 63U, 64U, 65U, 119U, 120U, 121U, 128U, 1000U}) {
    std::string input(length, 'x');
    for (std::size_t k = 0; k < length; ++k) {
      // Steps of 7 repeat only after 256 bytes, so neighbouring 64-byte blocks differ and a block
      // lost or taken twice changes the input that is hashed.
      input[k] = static_cast<char>(k * 7 + length);
    }
    for (std::size_t piece : {1U, 7U, 63U, 64U, 65U}) {
      EXPECT_EQ(in_pieces(input, piece), digest_text(input)) << length << " in pieces of " << piece;
    }
  }
  DigestOfStream nothing;
  nothing.add("");
  EXPECT_EQ(nothing.text(), "") << "no digest without input";
}

}  // namespace
