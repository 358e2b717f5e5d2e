#include "model/shs.h"

#include <algorithm>
#include <cstring>
#include <vector>

namespace {

using Word = std::uint32_t;

// The padded input, with the marker byte over the last input byte (or in an added block) and
// the length in bytes, little-endian, at bytes 56..59 of the last block. Only its tail is a
// copy: the blocks before it are the input's own bytes, read where they are.
struct Padded {
  const unsigned char* input = nullptr;
  std::size_t blocks = 0;     // in all
  std::size_t tail_from = 0;  // the first block taken from the copy
  std::vector<unsigned char> tail;

  const unsigned char* block(std::size_t index) const {  // from 1
    return index - 1 < tail_from ? input + (index - 1) * 64
                                 : tail.data() + (index - 1 - tail_from) * 64;
  }
};

void Padding(const unsigned char* buffer, std::size_t length, Padded& padded) {
  std::size_t r = (length - 1) % 64;
  std::size_t blocks = (length - 1) / 64 + 1;
  if (r > 55) {
    ++blocks;
  }
  // Whole input blocks before the last block need no copy.
  std::size_t tail_from = std::min(length / 64, blocks - 1);
  padded.input = buffer;
  padded.blocks = blocks;
  padded.tail_from = tail_from;
  std::vector<unsigned char>& copy = padded.tail;
  copy.assign((blocks - tail_from) * 64, 0);
  std::memcpy(copy.data(), buffer + tail_from * 64, length - tail_from * 64);
  std::size_t last = (blocks - 1 - tail_from) * 64;
  auto count = static_cast<Word>(length);
  for (int k = 0; k < 4; ++k) {
    copy[last + 56 + k] = static_cast<unsigned char>(count >> (8 * k));
  }
  copy[last + r] = 0x80;
}

void GetBlocks(const Padded& padded, std::size_t block, Word words[16]) {
  const unsigned char* p = padded.block(block);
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

// The four stages' functions, each with its constant added.
struct Choose {
  static Word f(Word b, Word c, Word d) { return ((b & c) | (~b & d)) + 0x5A827999U; }
};
struct Parity1 {
  static Word f(Word b, Word c, Word d) { return (b ^ c ^ d) + 0x6ED9EBA1U; }
};
struct Majority {
  static Word f(Word b, Word c, Word d) { return (((c | d) & b) | (c & d)) + 0x8F1BBCDCU; }
};
struct Parity2 {
  static Word f(Word b, Word c, Word d) { return (b ^ c ^ d) + 0xCA62C1D6U; }
};

// One step, with the five words renamed instead of moved: what becomes A is written over E,
// what becomes C over B, and the caller's next step takes them in their new roles.
template <class Stage>
void Step(Word a, Word& b, Word c, Word d, Word& e, Word w) {
  e += (a << 5) + Stage::f(b, c, d) + w;
  b <<= 30;
}

// Twenty steps of one stage: a loop of its own, so that no step asks which stage it is in.
// Five steps bring every word back to its role.
template <class Stage>
void Steps(const Word* w, Word& a, Word& b, Word& c, Word& d, Word& e) {
  for (int t = 0; t < 20; t += 5) {
    Step<Stage>(a, b, c, d, e, w[t]);
    Step<Stage>(e, a, b, c, d, w[t + 1]);
    Step<Stage>(d, e, a, b, c, w[t + 2]);
    Step<Stage>(c, d, e, a, b, w[t + 3]);
    Step<Stage>(b, c, d, e, a, w[t + 4]);
  }
}

void Work(const Word w[80], Word& a, Word& b, Word& c, Word& d, Word& e) {
  Steps<Choose>(w, a, b, c, d, e);
  Steps<Parity1>(w + 20, a, b, c, d, e);
  Steps<Majority>(w + 40, a, b, c, d, e);
  Steps<Parity2>(w + 60, a, b, c, d, e);
}

}  // namespace

void SHS_Hash(const unsigned char* buffer, std::uint32_t out[5], std::size_t length) {
  if (length == 0) {
    return;
  }
  Padded padded;
  Padding(buffer, length, padded);
  Word h[5] = {0x67452301U, 0xEFCDAB89U, 0x98BADCFEU, 0x10325476U, 0xC3D2E1F0U};
  for (std::size_t i = 1; i <= padded.blocks; ++i) {
    Word words[16];
    Word w[80];
    GetBlocks(padded, i, words);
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
