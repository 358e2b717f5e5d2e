// korvent-digest FILE...: prints each file's digest text and its name, like sha1sum, so that a
// changed screen or help file can be given its new built-in value. "-" reads standard input.
#include <getopt.h>
#include <sys/stat.h>

#include <array>
#include <cerrno>
#include <cstdint>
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

// What reading a file came to.
enum class Read { Whole, TooLong, Failed };

// The stream into digest, block by block, or Failed with errno set. Reading stops one block past
// the longest input the digest takes, so that an endless one (/dev/zero) is TooLong.
Read read_into(std::FILE* in, DigestOfStream& digest) {
  std::array<char, 65536> block{};
  std::size_t n = 0;
  while (!digest.too_long() && (n = std::fread(block.data(), 1, block.size(), in)) > 0) {
    digest.add({block.data(), n});
  }
  if (std::ferror(in) != 0) {
    errno = errno != 0 ? errno : EIO;
    return Read::Failed;
  }
  return digest.too_long() ? Read::TooLong : Read::Whole;
}

// The file's digest (a regular one too long is known so without reading it), or Failed with why.
Read read_file(const char* path, DigestOfStream& digest, std::string& why) {
  cli::Input input = cli::open_input(path);
  if (input.file == nullptr) {
    why = input.error;
    return Read::Failed;
  }
  struct stat info {};
  Read result = Read::TooLong;
  bool regular = fstat(fileno(input.file), &info) == 0 && S_ISREG(info.st_mode);
  if (!regular || static_cast<std::uintmax_t>(info.st_size) <= kLargestDigested) {
    result = read_into(input.file, digest);
    why = result == Read::Failed ? std::strerror(errno) : "";
  }
  cli::close_input(input);
  return result;
}

// The digest line of one file, or a message on standard error; false after a message.
bool print_digest(const char* path) {
  DigestOfStream digest;
  std::string why;
  Read read = read_file(path, digest, why);
  if (read == Read::Failed) {
    std::fprintf(stderr, "korvent-digest: %s: %s\n", path, why.c_str());
    return false;
  }
  if (read == Read::TooLong) {
    // The digest holds the length in 32 bits: past that it would name another length.
    std::fprintf(stderr, "korvent-digest: %s: longer than the digest can take (4 GiB)\n", path);
    return false;
  }
  std::string text = digest.text();
  if (text.empty()) {
    std::printf("(no digest: empty file)  %s\n", path);
  } else {
    std::printf("%s  %s\n", text.c_str(), path);
  }
  return true;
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
    status = print_digest(argv[i]) ? status : 1;
  }
  return cli::finish(kProgram, status);
}
