#include "model/datafiles.h"

#include <climits>
#include <cstdint>
#include <cstdio>
#include <memory>
#include <new>

#include "model/paths.h"
#include "model/shs.h"

LoadResult load_verified(const std::string& path, std::string& contents,
                         const FileCheck& expected) {
  std::FILE* stream = open_regular_file(path);
  if (stream == nullptr) {
    return LoadResult::NotFound;
  }
  // The stream is closed by every way out: a caller that goes on (a test, the fuzzer) must not
  // run out of descriptors.
  std::unique_ptr<std::FILE, int (*)(std::FILE*)> closer(stream, std::fclose);
  if (std::fseek(stream, 0, SEEK_END) != 0) {
    return LoadResult::SeekFailed;
  }
  long size = std::ftell(stream);
  if (size < 0) {
    return LoadResult::SeekFailed;
  }
  if (static_cast<std::uintmax_t>(size) != expected.size || size == 0 || size >= INT_MAX) {
    return LoadResult::Changed;  // not the file we shipped, whatever its digest would be
  }
  try {
    contents.assign(static_cast<std::size_t>(size), '\0');
  } catch (const std::bad_alloc&) {
    return LoadResult::NoMemory;
  }
  if (std::fseek(stream, 0, SEEK_SET) != 0) {
    return LoadResult::SeekFailed;
  }
  if (std::fread(contents.data(), 1, contents.size(), stream) < contents.size()) {
    return LoadResult::ShortRead;
  }
  std::string text = digest_text(contents);
  return text == expected.digest ? LoadResult::Accepted : LoadResult::Changed;
}

std::string digest_text(std::string_view bytes) {
  if (bytes.empty() || bytes.size() > kLargestDigested) {
    return {};
  }
  std::uint32_t words[5] = {};
  SHS_Hash(reinterpret_cast<const unsigned char*>(bytes.data()), words, bytes.size());
  char text[41];
  std::snprintf(text, sizeof text, "%x%x%x%x%x", words[0], words[1], words[2], words[3], words[4]);
  return text;
}
