// The terminal's answers to korvent's queries: which sequences are answers, what each says, and
// what the start-up query's answers have taught. When they are asked and whether they are still
// awaited is the queries module's (queries.h). Everything here is pure, and what the hand-back's
// drain uses is also async-signal-safe.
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
    StatusReport,         // CSI 0 n: the terminal has taken everything sent before the question
    CursorPosition,       // CSI row ; col R, only while one is awaited (Shift-F3 looks the same)
  };
  Kind kind = Kind::None;
  int value = -1;   // the secondary attributes' kind, the mode's state, the row; -1 for the others
  int second = -1;  // the column of a cursor position
};

// What the key decoder is told of the answers awaited, on each call.
struct Awaiting {
  // Some answer is on its way: a lone ESC waits as long as a sequence (an answer cut after its
  // ESC is no Esc key).
  bool answer = false;
  // The start-up query's answers are, among which some terminals send strings: a string start
  // counts as one although its end is still to come.
  bool string = false;
  // A cursor position is: CSI row ; col R is that answer, not Shift-F3.
  bool position = false;
};

// The answer a whole control sequence is, from its parameter bytes (private marker included),
// intermediate bytes and final byte; Kind::None for any other sequence. A cursor position only
// where position_awaited.
Answer recognise(std::string_view params, std::string_view intermediates, unsigned char final,
                 bool position_awaited = false);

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
  // An erase of characters leaves them in the pen's background: not in GNU screen, whose
  // default leaves them in the terminal's own.
  bool erase_keeps_colour() const;

 private:
  bool in_ = false;
  Keyboard keyboard_ = Keyboard::Unknown;
  int secondary_ = -1;       // -1 without that answer
  int sgr_mouse_mode_ = -1;  // 0 unknown mode, 1-4 known; -1 without a report
};

// Follows bytes across reads for the answers that end a question: the device attributes
// (ESC [ ? digits and ; c), a status report (ESC [ 0 n), a cursor position (ESC [ digits ;
// digits R). Async-signal-safe: the drain before a hand-back reads with it.
class AnswerEndScanner {
 public:
  // How many the bytes complete.
  int feed(const char* bytes, std::size_t size);

 private:
  enum class Seen { Nothing, Esc, Csi, Attributes, Zero, Row, Column };
  Seen seen_ = Seen::Nothing;
};

// How many answers that end a question bytes hold whole.
int answer_ends_in(const char* bytes, std::size_t size);

}  // namespace answers
