// korvent-nodes: writes and reads the mail processor's node file for tests and demonstrations.
//   korvent-nodes make OUT < LIST   one node a line, "zone:net/node.point name" in UTF-8
//   korvent-nodes list FILE         "zone:net/node.point<TAB>name" per record, in file order
#include <fcntl.h>
#include <getopt.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstdint>
#include <cstdio>
#include <cstring>
#include <iostream>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "encoding/cp850.h"
#include "encoding/utf8.h"
#include "model/nodefile.h"
#include "tools/cli.h"
#include "tools/replacement.h"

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

// How one number of an address was read.
enum class Number { Ok, Missing, TooLarge, NoSeparator };

// One number of an address, 0..65535, ending at the expected separator.
Number take_number(const std::string& text, std::size_t& at, char separator, unsigned& value) {
  std::size_t start = at;
  value = 0;
  while (at < text.size() && text[at] >= '0' && text[at] <= '9') {
    value = value * 10 + static_cast<unsigned>(text[at] - '0');
    if (value > 65535) {
      return Number::TooLarge;
    }
    ++at;
  }
  if (at == start) {
    return Number::Missing;
  }
  if (separator != '\0') {
    if (at == text.size() || text[at] != separator) {
      return Number::NoSeparator;
    }
    ++at;
  }
  return Number::Ok;
}

// Why the address of a list line is not one, naming the part that is wrong.
std::string address_error(Number got, int field) {
  const char* fields[] = {"zone", "net", "node", "point"};
  const char* separators[] = {"':'", "'/'", "'.'", ""};
  std::string name = fields[field];
  switch (got) {
    case Number::Missing:
      return "the address has no " + name + " where a number belongs (zone:net/node.point name)";
    case Number::TooLarge: return "the address's " + name + " is larger than 65535";
    case Number::NoSeparator:
      if (field == 2) {
        return "the address has no point (zone:net/node.point: .0 for the node itself)";
      }
      return std::string("expected ") + separators[field] + " after the address's " + name +
             " (zone:net/node.point name)";
    case Number::Ok: break;
  }
  return {};
}

// The record of one list line, or an error text.
bool make_record(const std::string& line, std::string& record, std::string& error) {
  std::size_t at = 0;
  unsigned words[4];
  const char separators[] = {':', '/', '.', '\0'};
  for (int i = 0; i < 4; ++i) {
    if (Number got = take_number(line, at, separators[i], words[i]); got != Number::Ok) {
      error = address_error(got, i);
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
  if (name.empty()) {
    error = "an address without a name";
    return false;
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

// The longest list line that can name a node: an address of 23 characters, a blank and 37
// characters of up to four bytes each. A longer one is refused without holding all of it, so
// that an endless line (/dev/zero) ends in a message, not in memory exhausted.
constexpr std::size_t kLongestLine = 4096;

// Lines of standard input, read with read(2) so that a read error (a directory, a closed
// descriptor) is told apart from the end.
class LineReader {
 public:
  enum class Got { Line, End, TooLong, Failed };

  Got next(std::string& line) {
    line.clear();
    for (;;) {
      std::size_t end = buffer_.find('\n', start_);
      if (end != std::string::npos) {
        line.assign(buffer_, start_, end - start_);
        start_ = end + 1;
        return line.size() > kLongestLine ? Got::TooLong : Got::Line;
      }
      if (buffer_.size() - start_ > kLongestLine) {
        return Got::TooLong;
      }
      buffer_.erase(0, start_);
      start_ = 0;
      char chunk[65536];
      ssize_t n = read(STDIN_FILENO, chunk, sizeof chunk);
      if (n < 0 && errno == EINTR) {
        continue;
      }
      if (n < 0) {
        error_ = errno;
        return Got::Failed;
      }
      if (n == 0) {
        if (buffer_.empty()) {
          return Got::End;
        }
        line.swap(buffer_);  // a last line without its line end
        return Got::Line;
      }
      buffer_.append(chunk, static_cast<std::size_t>(n));
    }
  }
  int error() const { return error_; }

 private:
  std::string buffer_;
  std::size_t start_ = 0;
  int error_ = 0;
};

constexpr const char* kInput = "(standard input)";

// What some editors put at the start of a UTF-8 file; no part of the first line.
constexpr std::string_view kByteOrderMark = "\xEF\xBB\xBF";

// How many bad lines one run names; the rest are counted.
constexpr int kBadLinesNamed = 30;

// A record's address as one number, for finding the same one twice.
std::uint64_t address_key(const std::string& record) {
  std::uint64_t key = 0;
  for (std::size_t i = 0; i < 8; ++i) {
    key = (key << 8) | static_cast<unsigned char>(record[i]);
  }
  return key;
}

// The same address on several lines: each named with the line it first came on. The list is
// still made, every line a node, as korvent shows each record.
void warn_about_duplicates(std::vector<std::pair<std::uint64_t, int>>& seen) {
  std::stable_sort(seen.begin(), seen.end(),
                   [](const auto& a, const auto& b) { return a.first < b.first; });
  for (std::size_t i = 1; i < seen.size(); ++i) {
    if (seen[i].first == seen[i - 1].first) {
      std::size_t first = i - 1;
      while (first > 0 && seen[first - 1].first == seen[i].first) {
        --first;
      }
      std::fprintf(stderr, "korvent-nodes: %s:%d: the same address as on line %d; both kept\n",
                   kInput, seen[i].second, seen[first].second);
    }
  }
}

// Reads the list on standard input and gives each node's record to add, as it comes. Every bad
// line is named (the first few dozen, then how many more), and none is added once one is bad.
template <class Add>
int read_list(Add add) {
  LineReader lines;
  std::string line;
  int bad = 0;
  std::vector<std::pair<std::uint64_t, int>> seen;
  for (int number = 1;; ++number) {
    switch (lines.next(line)) {
      case LineReader::Got::End:
        if (bad > kBadLinesNamed) {
          std::fprintf(stderr, "korvent-nodes: %s: %d more bad lines\n", kInput,
                       bad - kBadLinesNamed);
        }
        if (bad == 0) {
          warn_about_duplicates(seen);
        }
        return bad == 0 ? 0 : 1;
      case LineReader::Got::Failed: return failed(kInput, lines.error());
      case LineReader::Got::TooLong:
        std::fprintf(stderr, "korvent-nodes: %s:%d: the line is longer than any node line\n",
                     kInput, number);
        return 1;
      case LineReader::Got::Line: break;
    }
    if (!line.empty() && line.back() == '\r') {
      line.pop_back();
    }
    if (number == 1 && line.rfind(kByteOrderMark, 0) == 0) {
      line.erase(0, kByteOrderMark.size());
    }
    if (line.empty() || line[0] == '#') {
      continue;
    }
    std::string record;
    std::string error;
    if (!make_record(line, record, error)) {
      if (++bad <= kBadLinesNamed) {
        std::fprintf(stderr, "korvent-nodes: %s:%d: %s\n", kInput, number, error.c_str());
      }
      continue;
    }
    seen.emplace_back(address_key(record), number);
    if (bad == 0) {
      add(record);
    }
  }
}

int make(const std::string& out_path) {
  // Checked before anything is opened, which would take a closed standard input's number.
  if (fcntl(STDIN_FILENO, F_GETFD) < 0) {
    return failed(kInput, errno);  // closed: an error, never an empty list
  }
  if (out_path == "-") {
    std::string records;
    int status = read_list([&](const std::string& record) { records += record; });
    if (status == 0) {
      std::fwrite(records.data(), 1, records.size(), stdout);  // checked by cli::finish
    }
    return status;
  }
  replacement::Target target;
  if (int error = replacement::find_target(out_path, target); error != 0) {
    if (error == EINVAL) {
      std::fprintf(stderr, "korvent-nodes: %s: not a regular file (- writes standard output)\n",
                   out_path.c_str());
      return 1;
    }
    if (error == ENOENT) {
      std::fprintf(stderr,
                   "korvent-nodes: %s: a symbolic link to a file that does not exist; not "
                   "written through\n",
                   out_path.c_str());
      return 1;
    }
    return failed(out_path, error);
  }
  replacement::Replacement file(target);
  if (file.error() != 0) {
    return failed(out_path, file.error());
  }
  // Written as it is read, so that a list of a million nodes never sits in memory whole.
  std::string batch;
  int status = read_list([&](const std::string& record) {
    batch += record;
    if (batch.size() >= 64 * kRecordSize) {
      file.add(batch);
      batch.clear();
    }
  });
  if (status != 0) {
    return status;
  }
  file.add(batch);
  if (int error = file.finish(); error != 0) {
    std::fprintf(stderr, "korvent-nodes: %s: %s%s\n", out_path.c_str(), std::strerror(error),
                 file.target_touched() ? "; the file may be cut short" : "; the file is as it was");
    return 1;
  }
  return 0;
}

// A node's name as text for the screen or a file: code page 850 in UTF-8, each control byte as
// its picture, as korvent's own screen draws it, so that a name never acts on a terminal.
std::string shown_name(std::string_view name) {
  std::string text;
  for (char c : name) {
    auto byte = static_cast<unsigned char>(c);
    bool control = byte < 0x20 || byte == 0x7F;
    utf8::append(text, control ? cp850::control_glyph(byte) : cp850::to_unicode(byte));
  }
  return text;
}

int list(const std::string& path) {
  cli::Input input = cli::open_input(path.c_str());
  std::FILE* in = input.file;
  if (in == nullptr) {
    std::fprintf(stderr, "korvent-nodes: %s: %s\n", path.c_str(), input.error.c_str());
    return 1;
  }
  std::vector<char> record(kRecordSize);
  std::size_t n = 0;
  while ((n = std::fread(record.data(), 1, kRecordSize, in)) == kRecordSize) {
    node_rec node = parse_record(std::string_view(record.data(), kRecordSize));
    std::printf("%s\t%s\n", node.aka.data(), shown_name(node.name.data()).c_str());
  }
  int error = std::ferror(in) != 0 ? (errno != 0 ? errno : EIO) : 0;
  cli::close_input(input);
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
