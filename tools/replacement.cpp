/*
 * Builds a file's new content in a temporary file, then puts it where the target is. find_target
 * must run first, since the constructor takes the directory and finish the mode and owner from its
 * result, held by reference, so the Target must outlive the Replacement. The first errno stays in
 * error_ and turns later steps into no-ops until finish returns it.
 */
#include "tools/replacement.h"

#include <fcntl.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>

namespace replacement {

int write_bytes(int fd, const std::string& bytes) {
  // A write may take only part of the bytes, so the loop resumes at done; an interrupted one
  // leaves done unchanged and is repeated.
  for (std::size_t done = 0; done < bytes.size();) {
    ssize_t n = write(fd, bytes.data() + done, bytes.size() - done);
    if (n < 0 && errno != EINTR) {
      return errno;
    }
    if (n > 0) {
      done += static_cast<std::size_t>(n);
    }
  }
  return 0;
}

int find_target(const std::string& given, Target& target) {
  target.path = given;
  for (int links = 0; links < 40; ++links) {
    if (lstat(target.path.c_str(), &target.info) != 0) {
      target.exists = false;
      // A missing file is a valid target, and so is a dangling link: path is then the name it
      // points to.
      return errno == ENOENT ? 0 : errno;
    }
    if (!S_ISLNK(target.info.st_mode)) {
      target.exists = true;
      return S_ISREG(target.info.st_mode) ? 0 : EINVAL;
    }
    std::string link(4096, '\0');
    ssize_t n = readlink(target.path.c_str(), link.data(), link.size());
    if (n < 0) {
      return errno;
    }
    link.resize(static_cast<std::size_t>(n));
    std::size_t slash = target.path.rfind('/');
    // A relative link counts from its own directory: out/a.nd linking to b.nd gives out/b.nd.
    target.path = link[0] == '/' || slash == std::string::npos
                      ? link
                      : target.path.substr(0, slash + 1) + link;
  }
  return ELOOP;
}

Replacement::Replacement(const Target& target) : target_(target) {
  std::size_t slash = target.path.rfind('/');
  // Same directory as the target, because rename cannot cross file systems.
  temp_path_ = (slash == std::string::npos ? std::string() : target.path.substr(0, slash + 1)) +
               ".korvent-nodes-XXXXXX";
  fd_ = mkstemp(temp_path_.data());
  error_ = fd_ < 0 ? errno : 0;
}

Replacement::~Replacement() {
  if (fd_ >= 0) {
    close(fd_);
    unlink(temp_path_.c_str());  // never finished: the target stays as it was
  }
}

void Replacement::add(const std::string& bytes) {
  if (error_ == 0) {
    error_ = write_bytes(fd_, bytes);
  }
}

int Replacement::finish() {
  bool in_place = false;
  if (error_ == 0) {
    error_ = set_mode_and_owner(in_place);
  }
  // Flushed before the rename, so that a crash cannot leave the target's name on unwritten data.
  if (error_ == 0 && fsync(fd_) != 0) {
    error_ = errno;
  }
  if (error_ == 0) {
    error_ = in_place                                                     ? copy_into_target()
             : std::rename(temp_path_.c_str(), target_.path.c_str()) == 0 ? 0
                                                                          : errno;
  }
  int closed = close(fd_);
  fd_ = -1;
  if (error_ == 0 && closed != 0) {
    error_ = errno;
  }
  if (error_ != 0 || in_place) {
    unlink(temp_path_.c_str());
  }
  return error_;
}

int Replacement::set_mode_and_owner(bool& in_place) {
  if (!target_.exists) {
    // The umask can only be read by setting it; 022 turns mkstemp's 0600 into 0644.
    mode_t mask = umask(0);
    umask(mask);
    return fchmod(fd_, 0666 & ~mask) == 0 ? 0 : errno;
  }
  const struct stat& was = target_.info;
  if ((was.st_uid != geteuid() || was.st_gid != getegid()) &&
      fchown(fd_, was.st_uid, was.st_gid) != 0) {
    in_place = true;
    return 0;
  }
  // Mode comes after owner, since fchown may clear the set-user-ID and set-group-ID bits.
  return fchmod(fd_, was.st_mode & 07777) == 0 ? 0 : errno;
}

// The new file read back whole before the target is truncated, so that a failed read leaves the
// target as it was.
int Replacement::copy_into_target() {
  std::string bytes;
  if (lseek(fd_, 0, SEEK_SET) != 0) {
    return errno;
  }
  char chunk[65536];
  for (ssize_t n = 0; (n = read(fd_, chunk, sizeof chunk)) != 0;) {
    if (n < 0) {
      return errno;
    }
    bytes.append(chunk, static_cast<std::size_t>(n));
  }
  // Links were resolved earlier, so one found here now is refused.
  int out = open(target_.path.c_str(), O_WRONLY | O_TRUNC | O_NOFOLLOW);
  if (out < 0) {
    return errno;
  }
  int error = write_bytes(out, bytes);
  if (close(out) != 0 && error == 0) {
    error = errno;
  }
  return error;
}

}  // namespace replacement
