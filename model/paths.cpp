/*
 * Turns backslash paths into Linux ones and finds the file they mean even when its name differs in
 * ASCII case. Each lookup first splits the path at its last slash and holds the directory open as
 * a descriptor, so that the exact name, the scan for other spellings and the open all refer to the
 * same directory. Only the last component is matched without regard to case; the directories
 * before it must be spelled exactly. The scan runs only after the exact name has failed, and its
 * result is used for opening only when a single entry matches.
 */
#include "model/paths.h"

#include <dirent.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <climits>
#include <memory>
#include <string_view>
#include <vector>

namespace {

// O_NONBLOCK only keeps a FIFO or a device from blocking the open: a regular file reads the
// same with it.
constexpr int kReadFlags = O_RDONLY | O_NONBLOCK | O_CLOEXEC | O_NOCTTY;

// A directory opened for as long as names are looked up in it.
class OpenedDirectory {
 public:
  explicit OpenedDirectory(const std::string& dir) : fd_(open_directory(dir)) {}
  ~OpenedDirectory() {
    if (fd_ >= 0) {
      close(fd_);
    }
  }
  // A copy would close the same descriptor a second time.
  OpenedDirectory(const OpenedDirectory&) = delete;
  OpenedDirectory& operator=(const OpenedDirectory&) = delete;

  bool is_open() const { return fd_ >= 0; }
  int fd() const { return fd_; }

 private:
  int fd_;
};

// Case as DOS knew it: A to Z only, whatever the locale says of other bytes.
char ascii_lower(char c) { return c >= 'A' && c <= 'Z' ? static_cast<char>(c + ('a' - 'A')) : c; }

// A file's path divided: its directory (with the slash, empty for the current one) and its name.
struct DirectoryAndName {
  std::string dir;
  std::string name;
};

// mail/DAVRO.ND gives mail/ and DAVRO.ND; DAVRO.ND alone gives an empty directory, which
// open_directory takes as the current one.
DirectoryAndName split(const std::string& path) {
  std::size_t slash = path.rfind('/');
  if (slash == std::string::npos) {
    return {{}, path};
  }
  return {path.substr(0, slash + 1), path.substr(slash + 1)};
}

// The entries of the directory whose name is name but for ASCII case (davro.nd for DAVRO.ND).
std::vector<std::string> entries_but_case(int dir, const std::string& name) {
  std::vector<std::string> found;
  // An O_PATH descriptor cannot be listed, so the directory is opened again for reading through
  // it. Where it may be searched but not read, this fails and no entry is found.
  int listing = openat(dir, ".", O_RDONLY | O_DIRECTORY | O_CLOEXEC);
  std::unique_ptr<DIR, int (*)(DIR*)> entries(listing >= 0 ? fdopendir(listing) : nullptr,
                                              closedir);
  if (entries == nullptr) {
    // fdopendir takes over the descriptor only when it succeeds; after a failure it still has to
    // be closed here.
    if (listing >= 0) {
      close(listing);
    }
    return found;
  }
  auto same_but_case = [&name](std::string_view other) {
    return other.size() == name.size() &&
           std::equal(other.begin(), other.end(), name.begin(),
                      [](char a, char b) { return ascii_lower(a) == ascii_lower(b); });
  };
  while (const dirent* entry = readdir(entries.get())) {
    if (same_but_case(entry->d_name)) {
      found.emplace_back(entry->d_name);
    }
  }
  // readdir gives no particular order; sorted, the names come out the same on every run.
  std::sort(found.begin(), found.end());
  return found;
}

// The one entry that differs only in case; empty for none, or more than one.
std::string entry_but_case(int dir, const std::string& name) {
  std::vector<std::string> found = entries_but_case(dir, name);
  return found.size() == 1 ? found[0] : std::string();
}

}  // namespace

std::string make_pfad(const std::string& value) {
  std::string dir = value;
  // Only a backslash counts as an ending: mail/ becomes mail/\, which host_path makes mail//,
  // still the same directory.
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

int open_directory(const std::string& dir) {
  constexpr int kFlags = O_PATH | O_DIRECTORY | O_CLOEXEC;
  if (dir.size() < PATH_MAX) {
    return open(dir.empty() ? "." : dir.c_str(), kFlags);
  }
  int fd = open(dir[0] == '/' ? "/" : ".", kFlags);
  for (std::size_t at = 0; fd >= 0 && at < dir.size();) {
    // At the last component find returns npos, which min cuts to the length; at then passes the
    // end and the loop stops.
    std::size_t end = std::min(dir.find('/', at), dir.size());
    std::string part = dir.substr(at, end - at);
    at = end + 1;
    // A leading or doubled slash gives an empty part, which names nothing to open.
    if (!part.empty()) {
      int next = openat(fd, part.c_str(), kFlags);
      // close may change errno, and the caller needs the one from openat.
      int error = errno;
      close(fd);
      errno = error;
      fd = next;
    }
  }
  return fd;
}

std::string host_file(const std::string& path) {
  std::string exact = host_path(path);
  DirectoryAndName parts = split(exact);
  OpenedDirectory dir(parts.dir);
  struct stat info {};
  // The link itself is looked at, so a symbolic link whose target is gone still counts as the
  // exact name.
  if (!dir.is_open() || fstatat(dir.fd(), parts.name.c_str(), &info, AT_SYMLINK_NOFOLLOW) == 0) {
    return exact;
  }
  std::string found = entry_but_case(dir.fd(), parts.name);
  return found.empty() ? exact : parts.dir + found;
}

RegularFile::RegularFile(const std::string& path) {
  DirectoryAndName parts = split(host_path(path));
  if (OpenedDirectory dir(parts.dir); dir.is_open()) {
    fd_ = openat(dir.fd(), parts.name.c_str(), kReadFlags);
    // Only a missing name leads to the scan: an exact name that exists but may not be read is not
    // replaced by another spelling.
    if (fd_ < 0 && errno == ENOENT) {
      if (std::string other = entry_but_case(dir.fd(), parts.name); !other.empty()) {
        fd_ = openat(dir.fd(), other.c_str(), kReadFlags);
      }
    }
  }
  struct stat info {};
  // The opened descriptor is examined, not the path, so the answer holds for the very file that
  // will be read.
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

FileTrouble why_not_opened(const std::string& path) {
  DirectoryAndName parts = split(host_path(path));
  OpenedDirectory dir(parts.dir);
  if (!dir.is_open()) {
    return {
        errno == ENOENT ? FileTrouble::Kind::Missing : FileTrouble::Kind::Unreadable, errno, {}};
  }
  struct stat info {};
  // The exact name stands alone here unless it cannot be examined; only the scan can make the list
  // empty or longer than one.
  std::vector<std::string> names = {parts.name};
  if (fstatat(dir.fd(), parts.name.c_str(), &info, 0) != 0) {
    names = entries_but_case(dir.fd(), parts.name);
  }
  if (names.size() > 1) {
    return {FileTrouble::Kind::SeveralByCase, 0, names};
  }
  if (names.empty() || fstatat(dir.fd(), names.front().c_str(), &info, 0) != 0) {
    return {FileTrouble::Kind::Missing, ENOENT, {}};
  }
  // Opened only to learn whether the open succeeds; the kind of file comes from info, filled just
  // before for the name that was chosen.
  int fd = openat(dir.fd(), names.front().c_str(), kReadFlags);
  if (fd < 0) {
    return {FileTrouble::Kind::Unreadable, errno, {}};
  }
  close(fd);
  return {S_ISREG(info.st_mode) ? FileTrouble::Kind::None : FileTrouble::Kind::NotRegular, 0, {}};
}
