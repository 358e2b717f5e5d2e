// The message digest that recognises korvent's own data files: five 32-bit words over a buffer.
// It follows the 1993 Secure Hash Standard in structure but departs from it in its padding,
// byte order, shifts and chaining, so its values are its own.
#pragma once

#include <cstddef>
#include <cstdint>

// Writes H0..H4 of the first length bytes of buffer into out. Length 0 leaves out untouched.
void SHS_Hash(const unsigned char* buffer, std::uint32_t out[5], std::size_t length);
