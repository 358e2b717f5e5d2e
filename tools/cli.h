// What both tools share on their command line: --help and --version in any position, "--"
// ending the options, an unknown option a usage error, and standard output checked to its end.
#pragma once

#include <cstdio>
#include <string>

namespace cli {

enum class Parsed { Run, Help, Version, Usage };

// Reads the options of argv with getopt_long; on Run the operands start at optind. "-" is an
// operand, as standard input or output. An unknown option is named on standard error.
Parsed parse(const char* program, int argc, char** argv);

// Writes out standard output and closes it. status, or 1 after a message naming the error
// when the output could not take everything (a full disk, a closed pipe).
int finish(const char* program, int status);

// A file named on the command line, opened for reading as korvent opens its own: the open never
// blocks (a FIFO without a writer, a device), and only a regular file is taken; "-" is standard
// input. file is null where it is refused, error saying why.
struct Input {
  std::FILE* file = nullptr;
  std::string error;
  bool standard_input = false;
};
Input open_input(const char* path);
// Closes it, unless it is standard input.
void close_input(const Input& input);

}  // namespace cli
