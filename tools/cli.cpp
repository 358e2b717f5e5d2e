#include "tools/cli.h"

#include <getopt.h>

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
      default:
        if (optopt != 0) {
          std::fprintf(stderr, "%s: unknown option -%c\n", program, optopt);
        } else {
          std::fprintf(stderr, "%s: unknown option %s\n", program, argv[optind - 1]);
        }
        return Parsed::Usage;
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

}  // namespace cli
