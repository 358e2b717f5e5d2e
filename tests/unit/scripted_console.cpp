/*
 * Feeds a console scripted keys and collects what it draws. The constructor puts all keys into a
 * pipe up front and opens a socket pair for the output. The test reads that output through writes
 * or bytes once the handler has returned, and expect_steps compares it step by step.
 */
#include "scripted_console.h"

#include <gtest/gtest.h>
#include <sys/socket.h>
#include <unistd.h>

#include <cstdlib>

ScriptedConsole::Ends::Ends(std::string_view keys) {
  int keys_pipe[2];
  int screen[2];
  // SOCK_SEQPACKET keeps message borders, so one write by the console stays one entry in writes().
  if (pipe(keys_pipe) != 0 || socketpair(AF_UNIX, SOCK_SEQPACKET, 0, screen) != 0) {
    std::abort();
  }
  // A pipe holds far more than any script; the input ends after it.
  if (write(keys_pipe[1], keys.data(), keys.size()) != static_cast<ssize_t>(keys.size())) {
    std::abort();
  }
  close(keys_pipe[1]);
  // Room for every frame of a test, which the test reads only once the handler returned.
  int size = 4 << 20;
  setsockopt(screen[0], SOL_SOCKET, SO_SNDBUF, &size, sizeof size);
  setsockopt(screen[1], SOL_SOCKET, SO_RCVBUF, &size, sizeof size);
  this->keys = keys_pipe[0];
  screen_out = screen[0];
  screen_in = screen[1];
}

ScriptedConsole::~ScriptedConsole() {
  close(ends_.keys);
  close(ends_.screen_out);
  close(ends_.screen_in);
}

std::vector<std::string> ScriptedConsole::writes() {
  console.flush();
  std::vector<std::string> messages;
  std::string buffer(1 << 20, '\0');
  for (;;) {
    // MSG_DONTWAIT makes recv fail on an empty queue instead of waiting, which ends the loop.
    // Messages read are gone, so a second call returns only newer ones.
    ssize_t n = recv(ends_.screen_in, buffer.data(), buffer.size(), MSG_DONTWAIT);
    if (n < 0) {
      break;
    }
    messages.emplace_back(buffer.data(), static_cast<std::size_t>(n));
  }
  return messages;
}

std::string ScriptedConsole::bytes() {
  std::string all;
  for (const std::string& message : writes()) {
    all += message;
  }
  return all;
}

void expect_steps(const std::vector<std::string>& writes, const std::vector<std::string>& steps) {
  std::size_t next = 0;
  for (std::size_t step = 0; step < steps.size(); ++step) {
    // An empty step uses up no write: the steps a, empty, b match the writes a, b.
    if (steps[step].empty()) {
      continue;
    }
    ASSERT_LT(next, writes.size()) << "step " << step << " wrote nothing";
    EXPECT_EQ(testing::PrintToString(writes[next]), testing::PrintToString(steps[step]))
        << "step " << step << (step == 0 ? " (before the first key)" : "");
    ++next;
  }
  EXPECT_EQ(next, writes.size()) << "more writes than steps";
}
