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

}  // namespace cli
