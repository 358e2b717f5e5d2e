// The one way bytes reach the terminal, for the writer and the signal handlers alike.
#pragma once

#include <cstddef>

// Writes all bytes to fd, retrying on EINTR and waiting where the descriptor would block; gives
// up on a dead terminal. Async-signal-safe.
void write_all(int fd, const char* data, std::size_t size);

// Writes as much of the bytes as fd takes without waiting, and drops the rest: for the last
// words of a korvent being ended, which must end even where nobody reads the terminal any more.
// Async-signal-safe.
void write_if_taken_at_once(int fd, const char* data, std::size_t size);
