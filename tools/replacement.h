// A file replaced whole or not at all: korvent-nodes make writes its node file through it, so
// that a failure half-way (a full disk, a bad list line, a signal) leaves the old file as it was.
#pragma once

#include <sys/stat.h>

#include <string>

namespace replacement {

// Writes all bytes to fd; 0, or the errno of the failure.
int write_bytes(int fd, const std::string& bytes);

// Where a replacement goes: the regular file that a path names, through any symbolic links (as
// cp does), whether it exists already, and as what.
struct Target {
  std::string path;
  bool exists = false;
  struct stat info {};
};

// The target path given names, or the errno of why it cannot be one (EINVAL for a device, a
// FIFO, a directory: only a regular file is replaced).
int find_target(const std::string& given, Target& target);

// A new file beside the target, which becomes the target once it is whole: readers see the old
// file or the whole new one. Its name is made by mkstemp, which never opens a name someone
// planted there; unfinished, it is removed again.
class Replacement {
 public:
  explicit Replacement(const Target& target);
  ~Replacement();
  Replacement(const Replacement&) = delete;
  Replacement& operator=(const Replacement&) = delete;

  // The errno of the first failure, 0 while there is none.
  int error() const { return error_; }
  // Appends bytes; after a failure nothing more is written.
  void add(const std::string& bytes);

  // The new file in the target's place, with the mode and owner the target had (a new one's by
  // the umask). Where the owner cannot be kept (another user's file, the program not root),
  // the target is written in place instead, so that it stays theirs. 0, or the errno.
  int finish();

 private:
  int set_mode_and_owner(bool& in_place);
  int copy_into_target();

  const Target& target_;
  std::string temp_path_;
  int fd_ = -1;
  int error_ = 0;
};

}  // namespace replacement
