// korvent's own data files, the screen picture KORVENT.ANS and the help text KORVENT.HLP:
// loaded whole and refused unless their digest is the expected one.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>

#include "model/shs.h"

// What a data file must be: its size in bytes and its digest text ("%x%x%x%x%x" of the five
// digest words). The size lets a wrong file be refused before a byte of it is read.
struct FileCheck {
  std::uintmax_t size;
  std::string_view digest;
};

// The screen file's and the help file's checks.
struct DataFileChecks {
  FileCheck screen;
  FileCheck help;
};

// The files korvent ships. The program passes exactly these; only the tests load files of their
// own.
inline constexpr FileCheck kShippedScreen{4616, "94adb4c01d363d48c6236ebd3d9ae635f13b73af"};
inline constexpr FileCheck kShippedHelp{4583, "924cde101ad56698c3c2980d3b3a0f85eeda9cff"};
inline constexpr DataFileChecks kShippedFiles{kShippedScreen, kShippedHelp};

// The longest input the digest takes: it holds the length in 32 bits.
inline constexpr std::size_t kLargestDigested = 0xFFFFFFFF;

// Digest text of bytes; empty for empty input, which has no digest, and for input longer than
// kLargestDigested.
std::string digest_text(std::string_view bytes);

// The digest text of a stream, taken in pieces of any size: memory stays flat however long.
class DigestOfStream {
 public:
  void add(std::string_view bytes);
  // Longer than kLargestDigested: the text would name another length.
  bool too_long() const;
  // As digest_text of everything added, once.
  std::string text();

 private:
  ShsStream stream_;
};

enum class LoadResult { Accepted, NotFound, NoMemory, ShortRead, Changed };

// Reads the file at path (a backslash counts as '/') whole into contents when it has the
// expected size, and checks its digest text; a file of another size, or an empty one, counts as
// changed without being read.
LoadResult load_verified(const std::string& path, std::string& contents, const FileCheck& expected);
