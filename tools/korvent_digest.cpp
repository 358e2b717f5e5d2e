// korvent-digest FILE...: prints each file's digest text and its name, like sha1sum, so that a
// changed screen or help file can be given its new built-in value. "-" reads standard input.
#include <getopt.h>
#include <sys/stat.h>

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <string>
#include <string_view>

#include "model/datafiles.h"
#include "tools/cli.h"

namespace {

constexpr const char* kProgram = "korvent-digest";
constexpr const char* kUsage = "usage: korvent-digest FILE...\n";

constexpr const char* kHelp =
    "usage: korvent-digest FILE...\n"
    "Prints the digest text with which korvent recognises its data files, and the file name,\n"
    "for each FILE (\"-\" for standard input).\n"
    "\n"
    "  --help     show this help\n"
    "  --version  show the version\n";

// The whole stream, or the errno of the failure.
int read_all(std::FILE* in, std::string& bytes) {
  char chunk[65536];
  std::size_t n = 0;
  while ((n = std::fread(chunk, 1, sizeof chunk, in)) > 0) {
    bytes.append(chunk, n);
  }
  return std::ferror(in) != 0 ? (errno != 0 ? errno : EIO) : 0;
}

// The whole file, or the errno of the failure (a directory cannot be read).
int read_file(const char* path, std::string& bytes) {
  if (std::strcmp(path, "-") == 0) {
    return read_all(stdin, bytes);
  }
  std::FILE* in = std::fopen(path, "rb");
  if (in == nullptr) {
    return errno;
  }
  struct stat info {};
  if (fstat(fileno(in), &info) == 0 && S_ISREG(info.st_mode)) {
    bytes.reserve(static_cast<std::size_t>(info.st_size));  // one allocation, however large
  }
  int error = read_all(in, bytes);
  std::fclose(in);
  return error;
}

}  // namespace

int main(int argc, char** argv) {
  switch (cli::parse(kProgram, argc, argv)) {
    case cli::Parsed::Help: std::fputs(kHelp, stdout); return cli::finish(kProgram, 0);
    case cli::Parsed::Version:
      std::puts("korvent-digest " KORVENT_VERSION);
      return cli::finish(kProgram, 0);
    case cli::Parsed::Usage: std::fputs(kUsage, stderr); return 2;
    case cli::Parsed::Run: break;
  }
  if (optind >= argc) {
    std::fputs(kUsage, stderr);
    return 2;
  }
  int status = 0;
  for (int i = optind; i < argc; ++i) {
    std::string bytes;
    if (int error = read_file(argv[i], bytes); error != 0) {
      std::fprintf(stderr, "korvent-digest: %s: %s\n", argv[i], std::strerror(error));
      status = 1;
      continue;
    }
    if (bytes.size() > kLargestDigested) {
      // The digest holds the length in 32 bits: past that it would name another length.
      std::fprintf(stderr, "korvent-digest: %s: longer than the digest can take (4 GiB)\n",
                   argv[i]);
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
  return cli::finish(kProgram, status);
}
