#include "model/paths.h"

#include <dirent.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <memory>
#include <string_view>

namespace {

// Case as DOS knew it: A to Z only, whatever the locale says of other bytes.
char ascii_lower(char c) { return c >= 'A' && c <= 'Z' ? static_cast<char>(c + ('a' - 'A')) : c; }

}  // namespace

std::string make_pfad(const std::string& value) {
  std::string dir = value;
  if (dir.empty() || dir.back() != '\\') {
    dir.push_back('\\');
  }
  return dir;
}

std::string host_path(const std::string& path) {
  std::string unix_path = path;
  std::replace(unix_path.begin(), unix_path.end(), '\\', '/');
  return unix_path;
}

std::string host_file(const std::string& path) {
  std::string exact = host_path(path);
  struct stat info {};
  if (lstat(exact.c_str(), &info) == 0) {
    return exact;
  }
  std::size_t slash = exact.rfind('/');
  std::string dir = slash == std::string::npos ? "." : exact.substr(0, slash + 1);
  std::string name = slash == std::string::npos ? exact : exact.substr(slash + 1);
  std::unique_ptr<DIR, int (*)(DIR*)> entries(opendir(dir.c_str()), closedir);
  if (entries == nullptr) {
    return exact;
  }
  auto same_but_case = [&name](std::string_view other) {
    return other.size() == name.size() &&
           std::equal(other.begin(), other.end(), name.begin(),
                      [](char a, char b) { return ascii_lower(a) == ascii_lower(b); });
  };
  std::string found;
  int matches = 0;
  while (const dirent* entry = readdir(entries.get())) {
    if (same_but_case(entry->d_name)) {
      found = entry->d_name;
      ++matches;
    }
  }
  if (matches != 1) {
    return exact;
  }
  return (slash == std::string::npos ? std::string() : dir) + found;
}

RegularFile::RegularFile(const std::string& path) {
  // O_NONBLOCK only keeps a FIFO or a device from blocking the open: a regular file reads the
  // same with it.
  constexpr int kFlags = O_RDONLY | O_NONBLOCK | O_CLOEXEC | O_NOCTTY;
  std::string exact = host_path(path);
  fd_ = open(exact.c_str(), kFlags);
  if (fd_ < 0 && errno == ENOENT) {
    if (std::string other = host_file(path); other != exact) {
      fd_ = open(other.c_str(), kFlags);
    }
  }
  struct stat info {};
  if (fd_ >= 0 && (fstat(fd_, &info) != 0 || !S_ISREG(info.st_mode))) {
    close(fd_);
    fd_ = -1;
  }
  size_ = fd_ >= 0 ? static_cast<std::uintmax_t>(info.st_size) : 0;
}

RegularFile::~RegularFile() {
  if (fd_ >= 0) {
    close(fd_);
  }
}
