// The terminal's answers to korvent's start-up query (seq::kTerminalQuery): which sequences are
// answers, what each says, and what korvent switches on because of them. Whether they are still
// awaited is no part of this: the terminal holds that once, in signal_shared, and the decoder is
// told it on each call. Everything here is pure, and what the hand-back's drain uses is also
// async-signal-safe.
#pragma once

#include <cstddef>
#include <string_view>

namespace answers {

// One answer, by what it answers.
struct Answer {
  enum class Kind {
    None,
    KeyboardFlags,        // CSI ? flags u: the keyboard protocol is spoken
    DeviceAttributes,     // CSI ? ... c: the last answer, which every terminal sends
    SecondaryAttributes,  // CSI > kind ; ... c: which terminal (83 GNU screen, 84 tmux)
    SgrMouseMode,         // CSI ? 1006 ; state $ y: whether the SGR mouse form is known
  };
  Kind kind = Kind::None;
  int value = -1;  // the secondary attributes' kind, the mode's state; -1 for the others
};

// The answer a whole control sequence is, from its parameter bytes (private marker included),
// intermediate bytes and final byte; Kind::None for any other sequence.
Answer recognise(std::string_view params, std::string_view intermediates, unsigned char final);

// Whether the keyboard protocol of progressive enhancement is spoken: a flags answer before the
// device attributes says yes, the device attributes alone say no.
enum class Keyboard { Unknown, Legacy, Protocol };

// What the answers so far have said about the terminal.
class Learnt {
 public:
  void take(const Answer& answer);

  // The device attributes, the last answer, have come.
  bool in() const { return in_; }
  Keyboard keyboard() const { return keyboard_; }
  int secondary() const { return secondary_; }
  int sgr_mouse_mode() const { return sgr_mouse_mode_; }
  // Mouse reports will come in the SGR form and do no harm: not where the mode report says the
  // form is unknown, and not in GNU screen, which holds a lone ESC while the mouse is reported.
  bool mouse_welcome() const;

 private:
  bool in_ = false;
  Keyboard keyboard_ = Keyboard::Unknown;
  int secondary_ = -1;       // -1 without that answer
  int sgr_mouse_mode_ = -1;  // 0 unknown mode, 1-4 known; -1 without a report
};

// Follows bytes across reads for the last answer, the device attributes (ESC [ ? digits and ;
// c). Async-signal-safe: the drain before a hand-back reads with it.
class LastAnswerScanner {
 public:
  // True once the bytes so far hold the answer.
  bool feed(const char* bytes, std::size_t size);

 private:
  int seen_ = 0;  // ESC, ESC [, ESC [ ? and its parameters seen
};

// Whether bytes hold the last answer whole.
bool holds_last_answer(const char* bytes, std::size_t size);

}  // namespace answers
