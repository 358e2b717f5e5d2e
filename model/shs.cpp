#include "model/shs.h"

#include <cstring>
#include <vector>

namespace {

using Word = std::uint32_t;

// Working copy with the marker byte over the last input byte (or in an added block) and the
// length in bytes, little-endian, at bytes 56..59 of the last block.
void Padding(const unsigned char* buffer, int length, std::vector<unsigned char>& copy,
             int& blocks) {
  int r = (length - 1) % 64;
  blocks = (length - 1) / 64 + 1;
  if (r > 55) {
    ++blocks;
  }
  copy.assign(static_cast<std::size_t>(blocks) * 64, 0);
  std::memcpy(copy.data(), buffer, static_cast<std::size_t>(length));
  std::size_t last = static_cast<std::size_t>(blocks - 1) * 64;
  auto count = static_cast<Word>(length);
  for (int k = 0; k < 4; ++k) {
    copy[last + 56 + k] = static_cast<unsigned char>(count >> (8 * k));
  }
  copy[last + static_cast<std::size_t>(r)] = 0x80;
}

void GetBlocks(const std::vector<unsigned char>& copy, int block, Word words[16]) {
  const unsigned char* p = copy.data() + static_cast<std::size_t>(block - 1) * 64;
  for (std::size_t j = 0; j < 16; ++j) {
    words[j] = Word{p[4 * j]} | Word{p[4 * j + 1]} << 8 | Word{p[4 * j + 2]} << 16 |
               Word{p[4 * j + 3]} << 24;
  }
}

void Expand(const Word words[16], Word w[80]) {
  std::memcpy(w, words, 16 * sizeof(Word));
  for (int t = 16; t < 80; ++t) {
    w[t] = w[t - 3] ^ w[t - 8] ^ w[t - 14] ^ w[t - 16];
  }
}

Word Core(int t, Word b, Word c, Word d) {
  if (t < 20) {
    return ((b & c) | (~b & d)) + 0x5A827999U;
  }
  if (t < 40) {
    return (b ^ c ^ d) + 0x6ED9EBA1U;
  }
  if (t < 60) {
    return (((c | d) & b) | (c & d)) + 0x8F1BBCDCU;
  }
  return (b ^ c ^ d) + 0xCA62C1D6U;
}

void Work(const Word w[80], Word& a, Word& b, Word& c, Word& d, Word& e) {
  for (int t = 0; t < 80; ++t) {
    Word temp = (a << 5) + Core(t, b, c, d) + e + w[t];
    e = d;
    d = c;
    c = b << 30;
    b = a;
    a = temp;
  }
}

}  // namespace

void SHS_Hash(const unsigned char* buffer, std::uint32_t out[5], int length) {
  if (length <= 0) {
    return;
  }
  std::vector<unsigned char> copy;
  int blocks = 0;
  Padding(buffer, length, copy, blocks);
  Word h[5] = {0x67452301U, 0xEFCDAB89U, 0x98BADCFEU, 0x10325476U, 0xC3D2E1F0U};
  for (int i = 1; i <= blocks; ++i) {
    Word words[16];
    Word w[80];
    GetBlocks(copy, i, words);
    Expand(words, w);
    Word a = h[0];
    Word b = h[1];
    Word c = h[2];
    Word d = h[3];
    Word e = h[4];
    Work(w, a, b, c, d, e);
    for (Word& chain : h) {
      chain += a;
    }
  }
  std::memcpy(out, h, sizeof h);
}
