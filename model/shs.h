// The message digest that recognises korvent's own data files: five 32-bit words over a buffer.
// It follows the 1993 Secure Hash Standard in structure but departs from it in its padding,
// byte order, shifts and chaining, so its values are its own.
#pragma once

#include <array>
#include <cstddef>
#include <cstdint>

// Writes H0..H4 of the first length bytes of buffer into out. Length 0 leaves out untouched.
void SHS_Hash(const unsigned char* buffer, std::uint32_t out[5], std::size_t length);

// The same digest over input that comes in pieces: each whole block is taken as it completes,
// so memory stays flat however long the input. The length is held in 32 bits, as the padding
// writes it: past 4 GiB the digest names another length.
class ShsStream {
 public:
  void add(const unsigned char* bytes, std::size_t length);
  std::uint64_t length() const { return length_; }
  // Writes H0..H4 of everything added into out; with nothing added, out stays untouched. Once.
  void finish(std::uint32_t out[5]);

 private:
  std::array<std::uint32_t, 5> h_ = {0x67452301U, 0xEFCDAB89U, 0x98BADCFEU, 0x10325476U,
                                     0xC3D2E1F0U};
  std::array<unsigned char, 64> partial_{};  // the bytes of a block not yet whole
  std::size_t partial_size_ = 0;
  std::uint64_t length_ = 0;
};
