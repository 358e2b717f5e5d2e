#include "model/datafiles.h"

#include <unistd.h>

#include <cerrno>
#include <charconv>
#include <climits>
#include <cstdint>
#include <new>

#include "model/paths.h"
#include "model/shs.h"

LoadResult load_verified(const std::string& path, std::string& contents,
                         const FileCheck& expected) {
  RegularFile file(path);
  if (!file.is_open()) {
    return LoadResult::NotFound;
  }
  if (file.size() != expected.size || file.size() == 0 || file.size() >= INT_MAX) {
    return LoadResult::Changed;  // not the file we shipped, whatever its digest would be
  }
  try {
    contents.resize(static_cast<std::size_t>(file.size()));
  } catch (const std::bad_alloc&) {
    return LoadResult::NoMemory;
  }
  // One read takes a regular file whole; more only if it is cut short (a signal, a file
  // shrinking meanwhile).
  for (std::size_t got = 0; got < contents.size();) {
    ssize_t n = read(file.fd(), contents.data() + got, contents.size() - got);
    if (n < 0 && errno == EINTR) {
      continue;
    }
    if (n <= 0) {
      return LoadResult::ShortRead;
    }
    got += static_cast<std::size_t>(n);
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
  // Each word in lower-case hex without leading zeros, as printf's %x writes it.
  char text[40];
  char* end = text;
  for (std::uint32_t word : words) {
    end = std::to_chars(end, text + sizeof text, word, 16).ptr;
  }
  return {text, end};
}
