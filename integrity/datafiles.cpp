#include "integrity/datafiles.h"

#include <climits>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <memory>
#include <new>

#include "core/paths.h"
#include "integrity/shs.h"

std::string gl_screen;
std::string gl_help;
std::string korventans;
std::string korventhlp;

const char* const kScreenDigest = "94adb4c01d363d48c6236ebd3d9ae635f13b73af";
// A test build checks a help file of its own; every other build the shipped one.
#ifndef KORVENT_HELP_DIGEST
#define KORVENT_HELP_DIGEST "924cde101ad56698c3c2980d3b3a0f85eeda9cff"
#endif
const char* const kHelpDigest = KORVENT_HELP_DIGEST;

namespace {

// Start-up stops on a refused file with the message of its kind, on standard output.
void load_or_exit(const char* name, std::string& path, std::string& contents,
                  std::string_view expected, const char* changed_message) {
  path = pfad + name;
  const char* message = nullptr;
  switch (load_verified(path, contents, expected)) {
    case LoadResult::kAccepted: return;
    case LoadResult::kNotFound: message = "File nicht gefunden!\n"; break;
    case LoadResult::kSeekFailed: message = "Interner Fehler bei fseek!"; break;
    case LoadResult::kNoMemory: message = "Speicher Allokierfehler!\n"; break;
    case LoadResult::kShortRead: message = "Datei nicht vollstaendig eingelesen!\n"; break;
    case LoadResult::kChanged: message = changed_message; break;
  }
  std::fputs(message, stdout);
  std::exit(1);
}

}  // namespace

LoadResult load_verified(const std::string& path, std::string& contents,
                         std::string_view expected) {
  std::FILE* stream = open_regular_file(path);
  if (stream == nullptr) {
    return LoadResult::kNotFound;
  }
  // The stream is closed by every way out: a refusal ends the program, but a caller that goes
  // on (a test, the fuzzer) must not run out of descriptors.
  std::unique_ptr<std::FILE, int (*)(std::FILE*)> closer(stream, std::fclose);
  if (std::fseek(stream, 0, SEEK_END) != 0) {
    return LoadResult::kSeekFailed;
  }
  long size = std::ftell(stream);
  if (size < 0) {
    return LoadResult::kSeekFailed;
  }
  if (size >= INT_MAX) {
    return LoadResult::kChanged;  // far beyond anything shipped; the digest takes an int count
  }
  try {
    contents.assign(static_cast<std::size_t>(size), '\0');
  } catch (const std::bad_alloc&) {
    return LoadResult::kNoMemory;
  }
  if (std::fseek(stream, 0, SEEK_SET) != 0) {
    return LoadResult::kSeekFailed;
  }
  if (std::fread(contents.data(), 1, contents.size(), stream) < contents.size()) {
    return LoadResult::kShortRead;
  }
  std::string text = digest_text(contents);
  return !text.empty() && text == expected ? LoadResult::kAccepted : LoadResult::kChanged;
}

std::string digest_text(std::string_view bytes) {
  if (bytes.empty()) {
    return {};
  }
  std::uint32_t words[5] = {};
  SHS_Hash(reinterpret_cast<const unsigned char*>(bytes.data()), words,
           static_cast<int>(bytes.size()));
  char text[41];
  std::snprintf(text, sizeof text, "%x%x%x%x%x", words[0], words[1], words[2], words[3], words[4]);
  return text;
}

void testscr() {
  load_or_exit("KORVENT.ANS", korventans, gl_screen, kScreenDigest,
               "Kann nicht starten KORVENT.ANS wurde veraendert!\n");
}

void testhlp() {
  load_or_exit("KORVENT.HLP", korventhlp, gl_help, kHelpDigest,
               "Kann nicht starten KORVENT.HLP wurde veraendert!\n");
}
