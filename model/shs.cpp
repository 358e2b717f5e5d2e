#include "model/shs.h"

#include <algorithm>
#include <cstring>
#include <vector>

namespace {

using Word = std::uint32_t;

// The padded end of the input: its last, partial block (possibly empty) followed by zeros, and
// a block more where the end leaves no room for the length; the length in bytes, little-endian,
// at bytes 56..59 of the last block, and the marker byte over the last input byte or at the
// same place of the added block. Whole input blocks before it need no padding.
std::vector<unsigned char> Padding(const unsigned char* partial, std::size_t partial_size,
                                   std::uint64_t length) {
  std::size_t r = (length - 1) % 64;
  std::size_t blocks = r > 55 && partial_size != 0 ? 2 : 1;
  std::vector<unsigned char> copy(blocks * 64, 0);
  std::memcpy(copy.data(), partial, partial_size);
  std::size_t last = (blocks - 1) * 64;
  auto count = static_cast<Word>(length);
  for (int k = 0; k < 4; ++k) {
    copy[last + 56 + k] = static_cast<unsigned char>(count >> (8 * k));
  }
  copy[last + r] = 0x80;
  return copy;
}

void GetBlocks(const unsigned char* block, Word words[16]) {
  for (std::size_t j = 0; j < 16; ++j) {
    words[j] = Word{block[4 * j]} | Word{block[4 * j + 1]} << 8 | Word{block[4 * j + 2]} << 16 |
               Word{block[4 * j + 3]} << 24;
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

// One block into the chaining words.
void Block(const unsigned char* block, Word h[5]) {
  Word words[16];
  Word w[80];
  GetBlocks(block, words);
  Expand(words, w);
  Word a = h[0];
  Word b = h[1];
  Word c = h[2];
  Word d = h[3];
  Word e = h[4];
  Work(w, a, b, c, d, e);
  for (Word* chain = h; chain != h + 5; ++chain) {
    *chain += a;
  }
}

}  // namespace

void ShsStream::add(const unsigned char* bytes, std::size_t length) {
  length_ += length;
  if (partial_size_ != 0) {
    std::size_t taken = std::min(length, partial_.size() - partial_size_);
    std::memcpy(partial_.data() + partial_size_, bytes, taken);
    partial_size_ += taken;
    bytes += taken;
    length -= taken;
    if (partial_size_ < partial_.size()) {
      return;
    }
    Block(partial_.data(), h_.data());
    partial_size_ = 0;
  }
  // Whole blocks are read where they are.
  for (; length >= 64; bytes += 64, length -= 64) {
    Block(bytes, h_.data());
  }
  std::memcpy(partial_.data(), bytes, length);
  partial_size_ = length;
}

void ShsStream::finish(std::uint32_t out[5]) {
  if (length_ == 0) {
    return;
  }
  std::vector<unsigned char> tail = Padding(partial_.data(), partial_size_, length_);
  for (std::size_t at = 0; at < tail.size(); at += 64) {
    Block(tail.data() + at, h_.data());
  }
  std::memcpy(out, h_.data(), sizeof(Word) * 5);
}

void SHS_Hash(const unsigned char* buffer, std::uint32_t out[5], std::size_t length) {
  if (length == 0) {
    return;
  }
  ShsStream stream;
  stream.add(buffer, length);
  stream.finish(out);
}
