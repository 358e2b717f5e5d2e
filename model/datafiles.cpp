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

namespace {

// Each word in lower-case hex without leading zeros, as printf's %x writes it.
std::string words_text(const std::uint32_t (&words)[5]) {
  char text[40];
  char* end = text;
  for (std::uint32_t word : words) {
    end = std::to_chars(end, text + sizeof text, word, 16).ptr;
  }
  return {text, end};
}

}  // namespace

std::string digest_text(std::string_view bytes) {
  if (bytes.empty() || bytes.size() > kLargestDigested) {
    return {};
  }
  std::uint32_t words[5] = {};
  SHS_Hash(reinterpret_cast<const unsigned char*>(bytes.data()), words, bytes.size());
  return words_text(words);
}

void DigestOfStream::add(std::string_view bytes) {
  stream_.add(reinterpret_cast<const unsigned char*>(bytes.data()), bytes.size());
}

bool DigestOfStream::too_long() const { return stream_.length() > kLargestDigested; }

std::string DigestOfStream::text() {
  if (stream_.length() == 0 || too_long()) {
    return {};
  }
  std::uint32_t words[5] = {};
  stream_.finish(words);
  return words_text(words);
}
