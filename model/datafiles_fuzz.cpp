// Fuzz target: any bytes as a data file on disk; it is accepted exactly when it is not empty
// and both its size and its digest text are the expected ones, and then loaded unchanged.
#include <unistd.h>

#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <string>

#include "model/datafiles.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  static const std::string path = "/tmp/korvent-fuzz-" + std::to_string(getpid()) + ".dat";
  std::string bytes(reinterpret_cast<const char*>(data), size);
  std::FILE* file = std::fopen(path.c_str(), "wb");
  std::fwrite(bytes.data(), 1, bytes.size(), file);
  std::fclose(file);
  std::string own = digest_text(bytes);
  const FileCheck checks[] = {{size, own}, {size + 1, own}, kShippedScreen};
  for (const FileCheck& check : checks) {
    std::string contents;
    LoadResult result = load_verified(path, contents, check);
    bool should_accept = !bytes.empty() && check.size == size && check.digest == own;
    if ((result == LoadResult::Accepted) != should_accept || (should_accept && contents != bytes)) {
      std::abort();
    }
  }
  return 0;
}
