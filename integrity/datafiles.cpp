#include "integrity/datafiles.h"

#include <climits>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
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

[[noreturn]] void refuse(const char* message) {
  std::fputs(message, stdout);
  std::exit(1);
}

struct DataFile {
  const char* name;
  std::string& path;
  std::string& contents;
  const char* expected;
  const char* changed_message;
};

void load_verified(const DataFile& file) {
  file.path = pfad + file.name;
  std::FILE* stream = open_regular_file(file.path);
  if (stream == nullptr) {
    refuse("File nicht gefunden!\n");
  }
  if (std::fseek(stream, 0, SEEK_END) != 0) {
    refuse("Interner Fehler bei fseek!");
  }
  long size = std::ftell(stream);
  if (size < 0) {
    refuse("Interner Fehler bei fseek!");
  }
  if (size >= INT_MAX) {
    refuse(file.changed_message);  // far beyond anything shipped; the digest takes an int count
  }
  try {
    file.contents.assign(static_cast<std::size_t>(size), '\0');
  } catch (const std::bad_alloc&) {
    refuse("Speicher Allokierfehler!\n");
  }
  if (std::fseek(stream, 0, SEEK_SET) != 0) {
    refuse("Interner Fehler bei fseek!");
  }
  if (std::fread(file.contents.data(), 1, file.contents.size(), stream) < file.contents.size()) {
    refuse("Datei nicht vollstaendig eingelesen!\n");
  }
  std::fclose(stream);
  std::string text = digest_text(file.contents);
  if (text.empty() || text != file.expected) {
    refuse(file.changed_message);
  }
}

}  // namespace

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
  load_verified({"KORVENT.ANS", korventans, gl_screen, kScreenDigest,
                 "Kann nicht starten KORVENT.ANS wurde veraendert!\n"});
}

void testhlp() {
  load_verified({"KORVENT.HLP", korventhlp, gl_help, kHelpDigest,
                 "Kann nicht starten KORVENT.HLP wurde veraendert!\n"});
}
