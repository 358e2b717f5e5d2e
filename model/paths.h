// The mail processor's directory and the paths built from it.
// Paths keep the backslash as their separator, as the messages show them; only when a
// file is opened or started is the text turned into a path that Linux can use.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

// The directory pfad from the value of DAVRO: a backslash is appended unless the value already
// ends in one.
std::string make_pfad(const std::string& value);

// The path with every backslash as '/'. Never the literal text: a file named "mail\DAVRO.ND"
// beside the directory mail could be planted by anyone who can write there.
std::string host_path(const std::string& path);

// The file to open or start for path, matched as DOS matched names: host_path(path) when that
// name exists; otherwise the one entry of its directory whose name is the same but for ASCII
// case (davro.nd for DAVRO.ND). None, or more than one: host_path(path), which then fails as a
// missing file does.
std::string host_file(const std::string& path);

// A directory opened (O_PATH), whatever the length of its path: the kernel takes no path of
// PATH_MAX bytes or more whole, so a longer one is walked component by component. Empty is the
// current directory. -1 with errno set. The caller closes it.
int open_directory(const std::string& dir);

// A file opened for reading, as DOS matched names: the exact name first, and only when that is
// missing the one entry that differs from it in case (as host_file). Not open when it cannot be
// opened or is no regular file; the open never blocks, so a FIFO or a device is refused at
// once. Closed when it goes.
class RegularFile {
 public:
  explicit RegularFile(const std::string& path);
  ~RegularFile();
  RegularFile(const RegularFile&) = delete;
  RegularFile& operator=(const RegularFile&) = delete;

  bool is_open() const { return fd_ >= 0; }
  int fd() const { return fd_; }
  std::uintmax_t size() const { return size_; }  // as it was when opened

 private:
  int fd_ = -1;
  std::uintmax_t size_ = 0;
};

// Why RegularFile(path) would not open: the name missing (or its directory), several names that
// differ only in case, no regular file, or an error of the open (no access). None where it would.
struct FileTrouble {
  enum class Kind { None, Missing, SeveralByCase, NotRegular, Unreadable };
  Kind kind = Kind::None;
  int error = 0;                   // errno of the open, for Unreadable
  std::vector<std::string> names;  // the names, for SeveralByCase
};
FileTrouble why_not_opened(const std::string& path);
