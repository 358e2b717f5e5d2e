// The one way bytes reach the terminal, for the writer and the signal handlers alike.
#pragma once

#include <cstddef>

// Writes all bytes to fd, retrying on EINTR and waiting where the descriptor would block; gives
// up on a dead terminal. Async-signal-safe.
void write_all(int fd, const char* data, std::size_t size);
