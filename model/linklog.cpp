#include "model/linklog.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>

namespace {

// Every folder of path up to its last slash, made 0700 where missing.
bool make_folders(const std::string& path) {
  // The search starts behind a leading slash, which would give an empty folder name.
  // "/a/b/links.log" makes "/a", then "/a/b".
  for (std::size_t slash = path.find('/', 1); slash != std::string::npos;
       slash = path.find('/', slash + 1)) {
    std::string folder = path.substr(0, slash);
    if (mkdir(folder.c_str(), 0700) != 0 && errno != EEXIST) {
      return false;
    }
  }
  return true;
}

// Removes the piece of a line a short write left at the file's end, so that the next line does
// not join it; left alone if another process has appended since.
void take_back_piece(int fd, ssize_t piece) {
  off_t end = lseek(fd, 0, SEEK_CUR);
  struct stat info {};
  if (end >= piece && fstat(fd, &info) == 0 && info.st_size == end) {
    (void)!ftruncate(fd, end - piece);
  }
}

}  // namespace

std::string link_log_path(const char* xdg_state_home, const char* home) {
  // The XDG rules: a relative value is invalid and ignored.
  if (xdg_state_home != nullptr && xdg_state_home[0] == '/') {
    return std::string(xdg_state_home) + "/korvent/links.log";
  }
  if (home != nullptr && home[0] == '/') {
    return std::string(home) + "/.local/state/korvent/links.log";
  }
  return {};
}

bool append_log_line(const std::string& path, const std::string& line) {
  if (path.empty() || !make_folders(path)) {
    return false;
  }
  int fd =
      open(path.c_str(),
           O_WRONLY | O_APPEND | O_CREAT | O_CLOEXEC | O_NOFOLLOW | O_NONBLOCK | O_NOCTTY, 0600);
  if (fd < 0) {
    return false;
  }
  struct stat info {};
  if (fstat(fd, &info) != 0 || !S_ISREG(info.st_mode)) {
    close(fd);
    return false;
  }
  std::string whole = line + "\n";
  ssize_t n = 0;
  while ((n = write(fd, whole.data(), whole.size())) < 0 && errno == EINTR) {
  }
  bool written = n == static_cast<ssize_t>(whole.size());
  if (n > 0 && !written) {
    take_back_piece(fd, n);
  }
  return close(fd) == 0 && written;
}

std::string log_escaped(std::string_view text) {
  std::string escaped;
  for (char c : text) {
    // Where char is signed, bytes from 0x80 up would be negative and pass for control bytes.
    auto byte = static_cast<unsigned char>(c);
    if (byte == '\\') {
      escaped += "\\\\";
    } else if (byte < 0x20 || byte == 0x7F) {
      char code[5];
      std::snprintf(code, sizeof code, "\\x%02X", byte);
      escaped += code;
    } else {
      escaped += c;
    }
  }
  return escaped;
}
