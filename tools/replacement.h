// A file replaced whole or not at all: korvent-nodes make writes its node file through it, so
// that a failure half-way (a full disk, a bad list line, a signal) leaves the old file as it was.
#pragma once

#include <sys/stat.h>

#include <csignal>
#include <string>
#include <vector>

namespace replacement {

// Writes all bytes to fd; 0, or the errno of the failure.
int write_bytes(int fd, const std::string& bytes);

// Where a replacement goes: the regular file that a path names, through any symbolic links,
// whether it exists already, and as what.
struct Target {
  std::string path;
  bool exists = false;
  struct stat info {};
};

// The target path given names, or the errno of why it cannot be one: EINVAL for a device, a
// FIFO, a directory (only a regular file is replaced), ENOENT for a symbolic link to nothing
// (written through by no one, as cp does not). Links are followed by the kernel, with its
// protections (fs.protected_symlinks): what cp may not open, korvent-nodes does not replace.
int find_target(const std::string& given, Target& target);

// A new file beside the target, which becomes the target once it is whole: readers see the old
// file or the whole new one. Its name is made by mkstemp, which never opens a name someone
// planted there; unfinished, it is removed again, also when a signal ends the program first.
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
  // the target is written over in place instead, so that it stays theirs: only once room for
  // all of it is reserved, with signals held until it is whole. 0, or the errno.
  int finish();

  // After a failed finish: whether the target may have been changed (a write in place that
  // failed part-way, which the reservation leaves to a failing disk alone).
  bool target_touched() const { return target_touched_; }

 private:
  int set_mode_and_owner(bool& in_place);
  int copy_into_target();

  const Target& target_;
  std::string temp_path_;
  int fd_ = -1;
  int error_ = 0;
  bool target_touched_ = false;
  std::vector<struct sigaction> previous_;  // the handlers before ours, given back at the end
};

}  // namespace replacement
