// The mail processor's directory and the paths built from it.
// Paths keep the backslash as their separator, as the messages show them; only when a
// file is opened or started is the text turned into a path that Linux can use.
#pragma once

#include <cstdio>
#include <string>

// The directory pfad from the value of DAVRO: a backslash is appended unless the value already
// ends in one.
std::string make_pfad(const std::string& value);

// The path as built when such a file exists, otherwise the same text with each backslash as '/'.
std::string host_path(const std::string& path);

// Opens the file at host_path(path) for reading in byte mode; nullptr when it cannot be opened
// or is no regular file (Linux lets fopen() take a directory).
std::FILE* open_regular_file(const std::string& path);
