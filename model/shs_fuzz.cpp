// Fuzz target: the digest of any bytes; its five words always differ by the same amounts.
#include <cstddef>
#include <cstdint>
#include <cstdlib>

#include "model/shs.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  std::uint32_t h[5] = {};
  SHS_Hash(data, h, size);
  if (size > 0 && (h[1] - h[0] != 0x88888888U || h[2] - h[0] != 0x3175B9FDU ||
                   h[3] - h[0] != 0xA8ED3175U || h[4] - h[0] != 0x5C8DBEEFU)) {
    std::abort();
  }
  return 0;
}
