// The terminal's queries and their answers, in one place: what korvent asks and when, which
// answers it awaits and for how long, what the answers have taught, and which modes they make
// due. A new query is a Row (its bytes and its bound, queries.cpp), its state beside the others
// here, and its answer a kind in answers.h.
// Queries is pure (it is told the time) and the one writer of the answers that the hand-back's
// drain waits for (AwaitedAnswers, shared with the signal handlers).
#pragma once

#include <array>
#include <csignal>
#include <cstddef>
#include <ctime>
#include <optional>
#include <string>
#include <string_view>
#include <utility>

#include "console/internal/answers.h"

namespace queries {

// Milliseconds on CLOCK_MONOTONIC.
using Ms = long long;
Ms now_ms();

// What the drain before a hand-back waits for: how many answers that end a question are still
// on their way, and no later than when (CLOCK_MONOTONIC). Written by this module alone.
struct AwaitedAnswers {
  volatile std::sig_atomic_t ends = 0;
  timespec deadline{};
};

// Async-signal-safe. Reads and drops input from fd until the awaited answers have come, for at
// most half a second and never past their deadline, so that none is left for the shell or the
// link program; come or not, none is awaited afterwards. Key mode must still be on.
void drain(AwaitedAnswers& awaited, int fd);

// A window's size in cells.
struct Size {
  int cols = 0;
  int rows = 0;
  bool operator==(const Size&) const = default;
};

// What the answers have made due since it was last asked.
struct ModesDue {
  bool keyboard_flag = false;  // the terminal speaks the keyboard protocol: push flag 1
  bool mouse = false;          // mouse reports will come in the SGR form and do no harm
  bool operator==(const ModesDue&) const = default;
};

class Queries {
 public:
  // Where a line says 0x0 and the terminal does not answer the size query.
  static constexpr Size kFallbackSize{80, 24};

  explicit Queries(AwaitedAnswers& shared) : shared_(shared) {}

  // At the take: the size query where the line does not know its size (0x0), then the start-up
  // query. mouse_allowed: mouse reports may become due.
  std::string at_take(bool mouse_allowed, bool size_unknown);
  // The size query, on a line that says 0x0: at the take, after a stop, at a window change.
  std::string ask_size();
  // What at_take or ask_size gave went out at now: from now it is awaited.
  void sent(Ms now);

  // The status report to follow a frame that changed a cell: empty where the terminal does not
  // answer one.
  std::string_view frame_report() const;
  // It went out at now, after a frame of frame_bytes.
  void frame_sent(Ms now, std::size_t frame_bytes);

  // An answer the key decoder recognised.
  void heard(const answers::Answer& answer);
  // Answers among bytes read and not decoded when the terminal is handed back: they have come.
  void read_ahead(std::string_view bytes);
  // Questions whose bound is over by now are given up.
  void expire(Ms now);
  // The terminal was handed back and taken again: the drain read whatever was on its way.
  void handed_back();

  // What the key decoder is to know.
  answers::Awaiting awaiting() const;
  bool keyboard_protocol() const { return learnt_.keyboard() == answers::Keyboard::Protocol; }
  // A frame waits: the terminal has not taken the last one, or its size is still being asked.
  bool frame_held() const { return reports_ > 0 || size_.awaited || size_.ahead; }
  // How long until the next bound is over (the key wait ends then), -1 for none.
  int ms_to_bound(Ms now) const;
  // The size the terminal answered, or the fallback once its question is given up; once.
  std::optional<Size> take_size();
  ModesDue take_modes_due();
  const answers::Learnt& learnt() const { return learnt_; }

 private:
  struct Question {
    bool ahead = false;    // in bytes given out and not yet sent
    bool awaited = false;  // sent, its answer still to come
    Ms deadline = 0;
  };
  enum class Reports { Unknown, Answered, Unanswered };

  void ask(Question& question, std::string& bytes, std::string_view query) const;
  void size_over(std::optional<Size> answered);
  // Each question's state: awaited, and until when.
  std::array<std::pair<bool, Ms>, 3> bounds() const;
  // The answer state as the drain reads it.
  void publish();

  AwaitedAnswers& shared_;
  answers::Learnt learnt_;
  Question startup_;
  Question size_;
  int reports_ = 0;  // status reports awaited
  Ms reports_deadline_ = 0;
  Reports reports_spoken_ = Reports::Unknown;
  std::optional<Size> size_learnt_;
  bool mouse_allowed_ = false;
  ModesDue due_;    // due and not yet taken
  ModesDue given_;  // taken already
};

}  // namespace queries
