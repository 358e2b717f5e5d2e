// korvent-nodes: writes and reads the mail processor's node file for tests and demonstrations.
//   korvent-nodes make OUT < LIST   one node a line, "zone:net/node.point name" in UTF-8
//   korvent-nodes list FILE         "zone:net/node.point<TAB>name" per record, in file order
#include <getopt.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <iostream>
#include <string>
#include <string_view>
#include <vector>

#include "encoding/cp850.h"
#include "encoding/utf8.h"
#include "model/nodefile.h"
#include "tools/cli.h"

namespace {

constexpr const char* kProgram = "korvent-nodes";
constexpr const char* kUsage =
    "usage: korvent-nodes make OUT < LIST\n"
    "       korvent-nodes list FILE\n";

constexpr const char* kHelp =
    "usage: korvent-nodes make OUT < LIST\n"
    "       korvent-nodes list FILE\n"
    "Writes and reads the node file of the DAVRO mail processor (DAVRO.ND).\n"
    "\n"
    "  make OUT   writes OUT (- for standard output) from a list on standard input,\n"
    "             one node a line,\n"
    "             \"zone:net/node.point name\" in UTF-8; blank lines and lines\n"
    "             starting with # are skipped\n"
    "  list FILE  prints \"zone:net/node.point<TAB>name\" for each record of FILE\n"
    "             (- for standard input)\n"
    "  --help     show this help\n"
    "  --version  show the version\n";

int usage() {
  std::fputs(kUsage, stderr);
  return 2;
}

int failed(const std::string& path, int error) {
  std::fprintf(stderr, "korvent-nodes: %s: %s\n", path.c_str(), std::strerror(error));
  return 1;
}

// One number of an address, 0..65535, ending at the expected separator.
bool take_number(const std::string& text, std::size_t& at, char separator, unsigned& value) {
  std::size_t start = at;
  value = 0;
  while (at < text.size() && text[at] >= '0' && text[at] <= '9') {
    value = value * 10 + static_cast<unsigned>(text[at] - '0');
    if (value > 65535) {
      return false;
    }
    ++at;
  }
  if (at == start || (separator != '\0' && (at == text.size() || text[at] != separator))) {
    return false;
  }
  if (separator != '\0') {
    ++at;
  }
  return true;
}

// The record of one list line, or an error text.
bool make_record(const std::string& line, std::string& record, std::string& error) {
  std::size_t at = 0;
  unsigned words[4];
  const char separators[] = {':', '/', '.', '\0'};
  const char* fields[] = {"zone", "net", "node", "point"};
  for (int i = 0; i < 4; ++i) {
    if (!take_number(line, at, separators[i], words[i])) {
      error = std::string("the address's ") + fields[i] +
              " is not a number from 0 to 65535 in its place (zone:net/node.point name)";
      return false;
    }
  }
  if (at < line.size() && line[at] != ' ' && line[at] != '\t') {
    error = "expected a blank between the address and the name";
    return false;
  }
  // Converted character by character, so that a refusal can say which character and why.
  std::string name;
  for (std::string_view rest = at < line.size() ? std::string_view(line).substr(at + 1) : "";
       !rest.empty();) {
    utf8::Decoded decoded = utf8::decode(rest);
    if (decoded.status != utf8::Decoded::Status::Ok) {
      error = "the name is not valid UTF-8";
      return false;
    }
    int byte = decoded.ch < 0x80 ? static_cast<int>(decoded.ch) : cp850::from_unicode(decoded.ch);
    if (byte < 0) {
      char code[16];
      std::snprintf(code, sizeof code, "U+%04X", static_cast<unsigned>(decoded.ch));
      error = std::string("the name has a character that code page 850 cannot hold: ") + code;
      return false;
    }
    name.push_back(static_cast<char>(byte));
    rest.remove_prefix(decoded.length);
  }
  if (name.find('\0') != std::string::npos) {
    error = "the name holds a zero byte";
    return false;
  }
  if (name.size() > kNameBytes) {
    error = "the name is longer than 37 characters";
    return false;
  }
  record.assign(kRecordSize, '\0');
  for (std::size_t i = 0; i < 4; ++i) {
    record[2 * i] = static_cast<char>(words[i] & 0xFF);
    record[2 * i + 1] = static_cast<char>(words[i] >> 8);
  }
  std::memcpy(record.data() + 8, name.data(), name.size());
  return true;
}

// Writes bytes to a new file beside path and renames it over path, so that readers see the old
// file or the whole new one. The new file's name is made by mkstemp, which never opens a name
// someone planted there.
int write_replacing(const std::string& path, const std::string& bytes) {
  std::size_t slash = path.rfind('/');
  std::string temp_path = (slash == std::string::npos ? std::string() : path.substr(0, slash + 1)) +
                          ".korvent-nodes-XXXXXX";
  int fd = mkstemp(temp_path.data());
  if (fd < 0) {
    return failed(path, errno);
  }
  mode_t mask = umask(0);
  umask(mask);
  int error = fchmod(fd, 0666 & ~mask) == 0 ? 0 : errno;
  for (std::size_t done = 0; error == 0 && done < bytes.size();) {
    ssize_t n = write(fd, bytes.data() + done, bytes.size() - done);
    if (n < 0 && errno != EINTR) {
      error = errno;
    } else if (n > 0) {
      done += static_cast<std::size_t>(n);
    }
  }
  if (error == 0 && fsync(fd) != 0) {
    error = errno;
  }
  if (close(fd) != 0 && error == 0) {
    error = errno;
  }
  if (error == 0 && std::rename(temp_path.c_str(), path.c_str()) != 0) {
    error = errno;
  }
  if (error != 0) {
    unlink(temp_path.c_str());
    return failed(path, error);
  }
  return 0;
}

int make(const std::string& out_path) {
  std::string records;
  std::string line;
  for (int number = 1; std::getline(std::cin, line); ++number) {
    if (!line.empty() && line.back() == '\r') {
      line.pop_back();
    }
    if (line.empty() || line[0] == '#') {
      continue;
    }
    std::string record;
    std::string error;
    if (!make_record(line, record, error)) {
      std::fprintf(stderr, "korvent-nodes: (standard input):%d: %s\n", number, error.c_str());
      return 1;
    }
    records += record;
  }
  if (out_path == "-") {
    std::fwrite(records.data(), 1, records.size(), stdout);
    return 0;  // checked by cli::finish
  }
  return write_replacing(out_path, records);
}

int list(const std::string& path) {
  bool standard_input = path == "-";
  std::FILE* in = standard_input ? stdin : std::fopen(path.c_str(), "rb");
  if (in == nullptr) {
    return failed(path, errno);
  }
  std::vector<char> record(kRecordSize);
  std::size_t n = 0;
  while ((n = std::fread(record.data(), 1, kRecordSize, in)) == kRecordSize) {
    node_rec node = parse_record(std::string_view(record.data(), kRecordSize));
    std::printf("%s\t%s\n", node.aka.data(), cp850::to_utf8(node.name.data()).c_str());
  }
  int error = std::ferror(in) != 0 ? (errno != 0 ? errno : EIO) : 0;
  if (!standard_input) {
    std::fclose(in);
  }
  if (error != 0) {
    return failed(path, error);
  }
  if (n > 0) {
    // korvent ignores such a tail too; the file may have been cut short.
    std::fprintf(stderr,
                 "korvent-nodes: %s: the last %zu bytes are no whole record of 512 bytes and are "
                 "ignored\n",
                 path.c_str(), n);
  }
  return 0;
}

}  // namespace

int main(int argc, char** argv) {
  switch (cli::parse(kProgram, argc, argv)) {
    case cli::Parsed::Help: std::fputs(kHelp, stdout); return cli::finish(kProgram, 0);
    case cli::Parsed::Version:
      std::puts("korvent-nodes " KORVENT_VERSION);
      return cli::finish(kProgram, 0);
    case cli::Parsed::Usage: return usage();
    case cli::Parsed::Run: break;
  }
  if (argc - optind != 2) {
    return usage();
  }
  std::string command = argv[optind];
  std::string path = argv[optind + 1];
  if (command == "make") {
    return cli::finish(kProgram, make(path));
  }
  if (command == "list") {
    return cli::finish(kProgram, list(path));
  }
  return usage();
}
