/*
 * Two loops push a buffer through write, advancing by what each call took; one waits out a full
 * descriptor, the other gives up, and neither reports bytes left unsent.
 */
#include "console/internal/writeall.h"

#include <poll.h>
#include <unistd.h>

#include <cerrno>

void write_all(int fd, const char* data, std::size_t size) {
  while (size > 0) {
    ssize_t n = write(fd, data, size);
    if (n < 0 && errno == EINTR) {
      continue;
    }
    if (n < 0 && errno == EAGAIN) {
      // Someone set O_NONBLOCK on the shared terminal: wait until it takes bytes again.
      pollfd ready{fd, POLLOUT, 0};
      // No time limit here; an interrupted wait goes back to write, which tries the descriptor
      // again.
      if (poll(&ready, 1, -1) >= 0 || errno == EINTR) {
        continue;
      }
      return;
    }
    if (n <= 0) {
      return;
    }
    data += n;
    size -= static_cast<std::size_t>(n);
  }
}

void write_if_taken_at_once(int fd, const char* data, std::size_t size) {
  while (size > 0) {
    pollfd ready{fd, POLLOUT, 0};
    // Timeout 0 only looks; POLLHUP or POLLERR without POLLOUT ends the loop too.
    if (poll(&ready, 1, 0) <= 0 || (ready.revents & POLLOUT) == 0) {
      return;
    }
    ssize_t n = write(fd, data, size);
    if (n < 0 && errno == EINTR) {
      continue;
    }
    if (n <= 0) {
      return;
    }
    data += n;
    size -= static_cast<std::size_t>(n);
  }
}
