#include "console/internal/queries.h"

#include <poll.h>
#include <unistd.h>

#include <algorithm>
#include <array>
#include <cerrno>
#include <utility>

#include "console/internal/sequences.h"

namespace queries {

namespace {

// Each question korvent asks: its bytes, and how long its answer is awaited at most. Every
// terminal answers the device attributes at the start-up query's end; one that has not within
// a second is taken never to, so that Esc and the exit are not slowed for the rest of the session.
struct Row {
  std::string_view bytes;
  Ms bound_ms;
};
constexpr Row kStartup{seq::kTerminalQuery, 1000};
constexpr Row kSize{seq::kSizeQuery, 1000};
// After a frame: its bound grows by the time the frame takes on a line of 9600 baud, the
// slowest a node's operator sits at, so that a slow line is paced rather than given up.
constexpr Row kFrameTaken{seq::kStatusReport, 1000};
constexpr Ms kBytesPerSecondAt9600 = 960;

// How long a drain waits at most.
constexpr Ms kDrainMs = 500;

timespec as_timespec(Ms ms) {
  return {static_cast<time_t>(ms / 1000), static_cast<long>(ms % 1000) * 1'000'000L};
}

}  // namespace

Ms now_ms() {
  timespec now{};
  clock_gettime(CLOCK_MONOTONIC, &now);
  return static_cast<Ms>(now.tv_sec) * 1000 + now.tv_nsec / 1'000'000;
}

void drain(AwaitedAnswers& awaited, int fd) {
  int ends = awaited.ends;
  if (ends <= 0) {
    return;
  }
  Ms deadline =
      static_cast<Ms>(awaited.deadline.tv_sec) * 1000 + awaited.deadline.tv_nsec / 1'000'000;
  Ms until = std::min(now_ms() + kDrainMs, deadline);
  answers::AnswerEndScanner scanner;
  char bytes[256];
  for (Ms left = until - now_ms(); left > 0 && ends > 0; left = until - now_ms()) {
    pollfd input{fd, POLLIN, 0};
    int ready = poll(&input, 1, static_cast<int>(left));
    if (ready < 0 && errno == EINTR) {
      continue;
    }
    ssize_t n = ready > 0 ? read(fd, bytes, sizeof bytes) : 0;
    if (n <= 0) {
      break;
    }
    ends -= scanner.feed(bytes, static_cast<std::size_t>(n));
  }
  // Come or not, none is awaited any more: a terminal that has not answered by now is taken
  // never to.
  awaited.ends = 0;
}

std::string Queries::at_take(bool mouse_allowed, bool size_unknown) {
  mouse_allowed_ = mouse_allowed;
  std::string bytes = size_unknown ? ask_size() : std::string();
  ask(startup_, bytes, kStartup.bytes);
  return bytes;
}

std::string Queries::ask_size() {
  std::string bytes;
  ask(size_, bytes, kSize.bytes);
  return bytes;
}

void Queries::ask(Question& question, std::string& bytes, std::string_view query) const {
  question.ahead = true;
  bytes += query;
}

void Queries::sent(Ms now) {
  if (startup_.ahead) {
    startup_ = {false, true, now + kStartup.bound_ms};
    // The start-up query asks for a status report too, answered before the device attributes.
    ++reports_;
    reports_deadline_ = std::max(reports_deadline_, startup_.deadline);
  }
  if (size_.ahead) {
    size_ = {false, true, now + kSize.bound_ms};
  }
  publish();
}

std::string_view Queries::frame_report() const {
  return reports_spoken_ == Reports::Unanswered ? std::string_view() : kFrameTaken.bytes;
}

void Queries::frame_sent(Ms now, std::size_t frame_bytes) {
  ++reports_;
  Ms carried = static_cast<Ms>(frame_bytes) * 1000 / kBytesPerSecondAt9600;
  reports_deadline_ = now + kFrameTaken.bound_ms + carried;
  publish();
}

void Queries::heard(const answers::Answer& answer) {
  using Kind = answers::Answer::Kind;
  learnt_.take(answer);
  switch (answer.kind) {
    case Kind::StatusReport:
      // One that comes late, after the reports were given up, says they are answered after all.
      reports_spoken_ = Reports::Answered;
      reports_ = std::max(0, reports_ - 1);
      break;
    case Kind::CursorPosition:
      if (size_.awaited) {
        size_over(Size{answer.second, answer.value});
      }
      break;
    case Kind::DeviceAttributes:
      startup_.awaited = false;
      // Answers come in order: what was asked before the attributes and has not come never will.
      if (reports_spoken_ == Reports::Unknown) {
        reports_spoken_ = Reports::Unanswered;
        reports_ = 0;
      }
      if (size_.awaited) {
        size_over(std::nullopt);
      }
      break;
    case Kind::KeyboardFlags:
    case Kind::SecondaryAttributes:
    case Kind::SgrMouseMode:
    case Kind::None: break;
  }
  due_.keyboard_flag = keyboard_protocol() && !given_.keyboard_flag;
  due_.mouse = learnt_.in() && mouse_allowed_ && learnt_.mouse_welcome() && !given_.mouse;
  publish();
}

void Queries::read_ahead(std::string_view bytes) {
  for (int ends = answers::answer_ends_in(bytes.data(), bytes.size()); ends > 0; --ends) {
    if (startup_.awaited) {
      startup_.awaited = false;
    } else if (reports_ > 0) {
      --reports_;
    } else if (size_.awaited) {
      size_over(std::nullopt);
    }
  }
  publish();
}

void Queries::expire(Ms now) {
  if (startup_.awaited && now >= startup_.deadline) {
    startup_.awaited = false;
  }
  if (reports_ > 0 && now >= reports_deadline_) {
    // Frames go out as they come from now, until a report is answered after all.
    reports_ = 0;
    reports_spoken_ = Reports::Unanswered;
  }
  if (size_.awaited && now >= size_.deadline) {
    size_over(std::nullopt);
  }
  publish();
}

void Queries::handed_back() {
  startup_.awaited = false;
  reports_ = 0;
  // One that has not answered a status report by now is taken never to, as for the device
  // attributes: a frame after the loan is not held, nor a lone Esc slowed, for an answer that
  // will not come. One that comes after all brings the pace back.
  if (reports_spoken_ == Reports::Unknown) {
    reports_spoken_ = Reports::Unanswered;
  }
  if (size_.awaited) {
    size_over(std::nullopt);
  }
  publish();
}

void Queries::size_over(std::optional<Size> answered) {
  size_.awaited = false;
  size_learnt_ = answered.value_or(kFallbackSize);
}

answers::Awaiting Queries::awaiting() const {
  return {startup_.awaited || reports_ > 0 || size_.awaited, startup_.awaited, size_.awaited};
}

int Queries::ms_to_bound(Ms now) const {
  Ms next = -1;
  for (auto [awaited, deadline] : bounds()) {
    if (awaited) {
      Ms left = std::max<Ms>(0, deadline - now);
      next = next < 0 ? left : std::min(next, left);
    }
  }
  return static_cast<int>(next);
}

std::optional<Size> Queries::take_size() { return std::exchange(size_learnt_, std::nullopt); }

ModesDue Queries::take_modes_due() {
  ModesDue due = std::exchange(due_, {});
  given_.keyboard_flag = given_.keyboard_flag || due.keyboard_flag;
  given_.mouse = given_.mouse || due.mouse;
  return due;
}

std::array<std::pair<bool, Ms>, 3> Queries::bounds() const {
  return {{{startup_.awaited, startup_.deadline},
           {reports_ > 0, reports_deadline_},
           {size_.awaited, size_.deadline}}};
}

void Queries::publish() {
  int ends = (startup_.awaited ? 1 : 0) + reports_ + (size_.awaited ? 1 : 0);
  Ms deadline = 0;
  for (auto [awaited, until] : bounds()) {
    deadline = awaited ? std::max(deadline, until) : deadline;
  }
  shared_.deadline = as_timespec(deadline);
  shared_.ends = ends;
}

}  // namespace queries
