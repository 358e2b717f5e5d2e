// korvent-digest FILE...: prints each file's digest text and its name, like sha1sum, so that a
// changed screen or help file can be given its new built-in value.
#include <cstdio>
#include <string>

#include "model/datafiles.h"

namespace {

// The whole file, or false when it cannot be opened or read (a directory, say).
bool read_file(const char* path, std::string& bytes) {
  std::FILE* in = std::fopen(path, "rb");
  if (in == nullptr) {
    return false;
  }
  char chunk[65536];
  std::size_t n = 0;
  while ((n = std::fread(chunk, 1, sizeof chunk, in)) > 0) {
    bytes.append(chunk, n);
  }
  bool ok = std::ferror(in) == 0;
  std::fclose(in);
  return ok;
}

}  // namespace

int main(int argc, char** argv) {
  if (argc < 2) {
    std::fputs("usage: korvent-digest FILE...\n", stderr);
    return 2;
  }
  int status = 0;
  for (int i = 1; i < argc; ++i) {
    std::string bytes;
    if (!read_file(argv[i], bytes)) {
      std::fprintf(stderr, "korvent-digest: %s: cannot be read\n", argv[i]);
      status = 1;
      continue;
    }
    std::string text = digest_text(bytes);
    if (text.empty()) {
      std::printf("(no digest: empty file)  %s\n", argv[i]);
    } else {
      std::printf("%s  %s\n", text.c_str(), argv[i]);
    }
  }
  return status;
}
