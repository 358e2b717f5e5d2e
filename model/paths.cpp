#include "model/paths.h"

#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>

std::string make_pfad(const std::string& value) {
  std::string dir = value;
  if (dir.empty() || dir.back() != '\\') {
    dir.push_back('\\');
  }
  return dir;
}

std::string host_path(const std::string& path) {
  if (access(path.c_str(), F_OK) == 0) {
    return path;
  }
  std::string unix_path = path;
  std::replace(unix_path.begin(), unix_path.end(), '\\', '/');
  return unix_path;
}

std::FILE* open_regular_file(const std::string& path) {
  std::FILE* file = std::fopen(host_path(path).c_str(), "rb");
  struct stat info {};
  if (file != nullptr && (fstat(fileno(file), &info) != 0 || !S_ISREG(info.st_mode))) {
    std::fclose(file);
    return nullptr;
  }
  return file;
}
