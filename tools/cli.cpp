#include "tools/cli.h"

#include <fcntl.h>
#include <getopt.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstring>

namespace cli {

Parsed parse(const char* program, int argc, char** argv) {
  const option options[] = {
      {"help", no_argument, nullptr, 'h'},
      {"version", no_argument, nullptr, 'V'},
      {nullptr, 0, nullptr, 0},
  };
  Parsed parsed = Parsed::Run;
  int found = 0;
  opterr = 0;  // named below by the program's own name, not by the path it was started as
  while ((found = getopt_long(argc, argv, "", options, nullptr)) != -1) {
    switch (found) {
      case 'h': parsed = Parsed::Help; break;
      case 'V':
        if (parsed != Parsed::Help) {
          parsed = Parsed::Version;
        }
        break;
      default: {
        // A long option is named as it was given (--version=1), a short one by its letter.
        // getopt sets optopt for a short option, and for a long one given a value it takes not;
        // inside a cluster of short options argv[optind - 1] is still the element before.
        const char* given = argv[optind - 1];
        bool valued = std::strchr(given, '=') != nullptr;
        if (std::strncmp(given, "--", 2) == 0 && (optopt == 0 || valued)) {
          std::fprintf(stderr,
                       optopt != 0 ? "%s: option %s takes no value\n" : "%s: unknown option %s\n",
                       program, given);
        } else {
          std::fprintf(stderr, "%s: unknown option -%c\n", program, optopt);
        }
        return Parsed::Usage;
      }
    }
  }
  return parsed;
}

int finish(const char* program, int status) {
  bool failed = std::fflush(stdout) != 0 || std::ferror(stdout) != 0;
  int error = errno;
  if (std::fclose(stdout) != 0 && !failed) {
    failed = true;
    error = errno;
  }
  if (!failed) {
    return status;
  }
  std::fprintf(stderr, "%s: standard output: %s\n", program, std::strerror(error));
  return 1;
}

Input open_input(const char* path) {
  Input input;
  if (std::strcmp(path, "-") == 0) {
    input.file = stdin;
    input.standard_input = true;
    return input;
  }
  int fd = open(path, O_RDONLY | O_NONBLOCK | O_CLOEXEC | O_NOCTTY);
  struct stat info {};
  if (fd < 0 || fstat(fd, &info) != 0) {
    input.error = std::strerror(errno);
  } else if (!S_ISREG(info.st_mode)) {
    input.error = S_ISDIR(info.st_mode) ? std::strerror(EISDIR) : "not a regular file";
  } else {
    // A regular file reads the same without blocking; cleared all the same, as no reader here
    // expects to be told to try again.
    fcntl(fd, F_SETFL, fcntl(fd, F_GETFL) & ~O_NONBLOCK);
    input.file = fdopen(fd, "rb");
    if (input.file == nullptr) {
      input.error = std::strerror(errno);
    }
  }
  if (input.file == nullptr && fd >= 0) {
    close(fd);
  }
  return input;
}

void close_input(const Input& input) {
  if (input.file != nullptr && !input.standard_input) {
    std::fclose(input.file);
  }
}

}  // namespace cli
