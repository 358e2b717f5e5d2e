#include "console/internal/keyreader.h"

#include <poll.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <csignal>
#include <cstddef>
#include <cstdlib>
#include <ctime>
#include <optional>
#include <string_view>
#include <vector>

namespace {

using Clock = std::chrono::steady_clock;

constexpr int kDefaultEscWaitMs = 50;

// What next() is told while only the bytes may decide: no wait is over.
constexpr int kBytesAlone = -1;

// A backlog (keys typed while a frame went to a slow terminal) is taken in few reads.
constexpr std::size_t kReadSize = 4096;

int esc_wait_from_environment() {
  const char* value = std::getenv("ESCDELAY");
  if (value == nullptr || *value == '\0') {
    return kDefaultEscWaitMs;
  }
  char* end = nullptr;
  long ms = std::strtol(value, &end, 10);
  return (*end != '\0' || ms < 0 || ms > 60000) ? kDefaultEscWaitMs : static_cast<int>(ms);
}

KeyDecoder::Options decoder_options(const Charset& charset, int erase) {
  return {esc_wait_from_environment(), erase, &charset};
}

// Waits until fd has a byte or the time is up (negative: no limit), with the signal mask
// `during`. ppoll rather than poll, so that the Esc wait ends on time and not up to a
// millisecond late, and so that a signal can only arrive while it waits.
int wait_for_input(int fd, std::chrono::microseconds limit, const sigset_t& during) {
  pollfd input{fd, POLLIN, 0};
  if (limit.count() < 0) {
    return ppoll(&input, 1, nullptr, &during);
  }
  timespec timeout{static_cast<time_t>(limit.count() / 1000000),
                   static_cast<long>(limit.count() % 1000000) * 1000};
  return ppoll(&input, 1, &timeout, &during);
}

}  // namespace

KeyReader::KeyReader(int input, const Charset& charset)
    : input_(input), charset_(charset), decoder_(decoder_options(charset, -1)) {}

void KeyReader::start(int erase) { decoder_ = KeyDecoder(decoder_options(charset_, erase)); }

void KeyReader::tell(const queries::Queries& queries) {
  decoder_.tell({queries.awaiting(), queries.keyboard_protocol()});
}

std::optional<int> KeyReader::next_key(int idle_ms, queries::Queries& queries) {
  for (;;) {
    tell(queries);
    std::optional<int> code = decoder_.next(idle_ms);
    std::vector<answers::Answer> heard = decoder_.take_heard();
    for (const answers::Answer& answer : heard) {
      queries.heard(answer);
    }
    // What an answer changed (no longer awaited, the protocol spoken) holds for the rest.
    if (code || heard.empty()) {
      return code;
    }
  }
}

std::optional<int> KeyReader::decide(queries::Queries& queries) {
  for (;;) {
    if (std::optional<int> code = next_key(kBytesAlone, queries)) {
      return code;
    }
    if (!read_arrived()) {
      break;
    }
  }
  auto silent = std::chrono::duration_cast<std::chrono::milliseconds>(Clock::now() - last_byte_);
  return next_key(static_cast<int>(silent.count()), queries);
}

void KeyReader::wait(const queries::Queries& queries, const sigset_t& during) {
  auto silent = std::chrono::duration_cast<std::chrono::microseconds>(Clock::now() - last_byte_);
  tell(queries);
  int wait = decoder_.wait_ms();
  std::chrono::microseconds limit{-1};
  if (wait >= 0) {
    limit = std::max(std::chrono::microseconds{0}, std::chrono::milliseconds{wait} - silent);
  }
  if (int bound = queries.ms_to_bound(queries::now_ms()); bound >= 0) {
    // Woken when a question is given up: a lone ESC stops waiting for its answer, a held frame
    // goes out.
    std::chrono::microseconds until_given_up = std::chrono::milliseconds{bound + 1};
    limit = limit.count() < 0 ? until_given_up : std::min(limit, until_given_up);
  }
  int ready = wait_for_input(input_, limit, during);
  if (ready < 0) {
    if (errno != EINTR) {
      decoder_.close();
    }
    return;
  }
  if (ready > 0) {
    read_into_decoder();
  }
  // Otherwise the wait is over; the decoder settles what it holds.
}

bool KeyReader::read_arrived() {
  pollfd input{input_, POLLIN, 0};
  return poll(&input, 1, 0) > 0 && read_into_decoder();
}

bool KeyReader::read_into_decoder() {
  char bytes[kReadSize];
  ssize_t n = read(input_, bytes, sizeof bytes);
  if (n > 0) {
    decoder_.feed(std::string_view(bytes, static_cast<std::size_t>(n)));
    last_byte_ = Clock::now();
    return true;
  }
  if (n == 0 || (errno != EINTR && errno != EAGAIN)) {
    decoder_.close();  // hang-up or read error: every further key is Esc
    return true;
  }
  return false;
}
