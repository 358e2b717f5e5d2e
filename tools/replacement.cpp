#include "tools/replacement.h"

#include <fcntl.h>
#include <unistd.h>

#include <atomic>
#include <cerrno>
#include <cstdio>
#include <iterator>

namespace replacement {

namespace {

// The signals that end the program by default and may come from outside while it writes.
constexpr int kEndingSignals[] = {SIGINT,  SIGTERM, SIGHUP,  SIGQUIT, SIGPIPE,
                                  SIGALRM, SIGUSR1, SIGUSR2, SIGXFSZ};

// All the handlers share: the unfinished file's name, set before they are installed and
// cleared before it is gone.
struct UnfinishedFile {
  std::atomic<const char*> path{nullptr};
};
UnfinishedFile unfinished_file;

void remove_unfinished_and_end(int sig) {
  const char* path = unfinished_file.path.load();
  if (path != nullptr) {
    unlink(path);
  }
  std::signal(sig, SIG_DFL);
  raise(sig);  // delivered when the handler returns: the status still says which signal
}

// Every signal held back while it lives, so that a copy in place is never cut short.
class AllSignalsHeld {
 public:
  AllSignalsHeld() {
    sigset_t all;
    sigfillset(&all);
    sigprocmask(SIG_BLOCK, &all, &before_);
  }
  ~AllSignalsHeld() { sigprocmask(SIG_SETMASK, &before_, nullptr); }
  AllSignalsHeld(const AllSignalsHeld&) = delete;
  AllSignalsHeld& operator=(const AllSignalsHeld&) = delete;

 private:
  sigset_t before_{};
};

}  // namespace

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
  int fd = open(given.c_str(), O_PATH | O_CLOEXEC);
  if (fd < 0) {
    int error = errno;
    if (error != ENOENT) {
      return error;
    }
    target.exists = false;
    // A link whose file is missing would have the new file made wherever it points.
    return lstat(given.c_str(), &target.info) == 0 ? ENOENT : 0;
  }
  int error = fstat(fd, &target.info) == 0 ? 0 : errno;
  if (error == 0 && !S_ISREG(target.info.st_mode)) {
    error = EINVAL;
  }
  if (error == 0) {
    // Where the kernel's walk led, so that the new file goes beside that file.
    std::string link = "/proc/self/fd/" + std::to_string(fd);
    std::string resolved(4096, '\0');
    ssize_t n = readlink(link.c_str(), resolved.data(), resolved.size());
    struct stat there {};
    if (n > 0 && static_cast<std::size_t>(n) < resolved.size()) {
      resolved.resize(static_cast<std::size_t>(n));
      // Checked as a name too: a file renamed or removed meanwhile is not written blindly.
      if (lstat(resolved.c_str(), &there) == 0 && there.st_dev == target.info.st_dev &&
          there.st_ino == target.info.st_ino) {
        target.path = resolved;
      } else {
        error = EAGAIN;
      }
    } else if (lstat(given.c_str(), &there) != 0 || S_ISLNK(there.st_mode)) {
      error = n < 0 ? errno : ENAMETOOLONG;  // no /proc to ask: only a plain name is safe
    }
  }
  close(fd);
  target.exists = error == 0;
  return error;
}

Replacement::Replacement(const Target& target) : target_(target) {
  std::size_t slash = target.path.rfind('/');
  temp_path_ = (slash == std::string::npos ? std::string() : target.path.substr(0, slash + 1)) +
               ".korvent-nodes-XXXXXX";
  // The name is known to the handlers before the file exists, and they are in place before it
  // is made, so that no signal can leave it behind.
  unfinished_file.path.store(temp_path_.c_str());
  previous_.resize(std::size(kEndingSignals));
  for (std::size_t i = 0; i < std::size(kEndingSignals); ++i) {
    struct sigaction action {};
    action.sa_handler = remove_unfinished_and_end;
    sigemptyset(&action.sa_mask);
    sigaction(kEndingSignals[i], &action, &previous_[i]);
  }
  fd_ = mkstemp(temp_path_.data());
  error_ = fd_ < 0 ? errno : 0;
  if (fd_ < 0) {
    unfinished_file.path.store(nullptr);  // the name holds only the pattern
  }
}

Replacement::~Replacement() {
  {
    AllSignalsHeld held;
    if (fd_ >= 0) {
      close(fd_);
      unlink(temp_path_.c_str());  // never finished: the target stays as it was
    }
    unfinished_file.path.store(nullptr);
  }
  for (std::size_t i = 0; i < std::size(kEndingSignals); ++i) {
    sigaction(kEndingSignals[i], &previous_[i], nullptr);
  }
}

void Replacement::add(const std::string& bytes) {
  if (error_ == 0) {
    error_ = write_bytes(fd_, bytes);
  }
}

int Replacement::finish() {
  // From here to the end the target is the old file or the new one whole; a signal waits.
  AllSignalsHeld held;
  bool in_place = false;
  if (error_ == 0) {
    error_ = set_mode_and_owner(in_place);
  }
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
  unfinished_file.path.store(nullptr);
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

// The new file copied over the target a piece at a time, once the target has room for all of
// it: a full disk then refuses before the first old byte is touched.
int Replacement::copy_into_target() {
  struct stat made {};
  if (fstat(fd_, &made) != 0) {
    return errno;
  }
  int out = open(target_.path.c_str(), O_WRONLY | O_NOFOLLOW | O_NONBLOCK | O_CLOEXEC);
  if (out < 0) {
    return errno;
  }
  struct stat now {};
  int error = fstat(out, &now) != 0 ? errno : 0;
  if (error == 0 && (now.st_dev != target_.info.st_dev || now.st_ino != target_.info.st_ino)) {
    error = EAGAIN;  // another file took its name meanwhile
  }
  if (error == 0 && made.st_size > 0 && fallocate(out, FALLOC_FL_KEEP_SIZE, 0, made.st_size) != 0) {
    error = errno;
  }
  char chunk[65536];
  for (off_t at = 0; error == 0 && at < made.st_size;) {
    ssize_t n = pread(fd_, chunk, sizeof chunk, at);
    if (n <= 0) {
      error = n < 0 ? errno : EIO;
      break;
    }
    for (ssize_t done = 0; error == 0 && done < n;) {
      ssize_t written = pwrite(out, chunk + done, static_cast<std::size_t>(n - done), at + done);
      if (written < 0) {
        error = errno;
      } else {
        target_touched_ = true;
        done += written;
      }
    }
    at += n;
  }
  if (error == 0 && now.st_size > made.st_size) {
    target_touched_ = true;
    error = ftruncate(out, made.st_size) == 0 ? 0 : errno;
  }
  if (error == 0 && fsync(out) != 0) {
    error = errno;
  }
  if (close(out) != 0 && error == 0) {
    error = errno;
  }
  return error;
}

}  // namespace replacement
