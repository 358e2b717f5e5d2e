/*
 * Turns a parsed control sequence into a typed answer, folds such answers into what is known of
 * the terminal, and separately counts finished answers in raw bytes. The two paths share no state:
 * recognise needs a sequence already split into its parts, while the scanner works byte by byte
 * and keeps only its current state. The order in which answers are taken matters for the keyboard
 * verdict.
 */
#include "console/internal/answers.h"

#include "console/internal/keynames.h"

namespace answers {

namespace {

// GNU screen's secondary device attributes.
constexpr int kGnuScreen = 83;

}  // namespace

Answer recognise(std::string_view params, std::string_view intermediates, unsigned char final,
                 bool position_awaited) {
  char marker = params.empty() ? '\0' : params[0];
  if (intermediates.empty() && marker == '?' && final == 'u') {
    return {Answer::Kind::KeyboardFlags, -1};
  }
  if (intermediates.empty() && marker == '?' && final == 'c') {
    return {Answer::Kind::DeviceAttributes, -1};
  }
  if (intermediates.empty() && marker == '>' && final == 'c') {
    return {Answer::Kind::SecondaryAttributes, keynames::first_number(params.substr(1))};
  }
  if (intermediates.empty() && params == "0" && final == 'n') {
    return {Answer::Kind::StatusReport, -1};
  }
  // With "12;40" the row is 12 and the column 40. When no position is awaited, the same bytes fall
  // through to Kind::None.
  if (std::size_t semicolon = params.find(';');
      position_awaited && intermediates.empty() && final == 'R' && semicolon != params.npos) {
    int row = keynames::first_number(params);
    int col = keynames::first_number(params.substr(semicolon + 1));
    if (row > 0 && col > 0) {
      return {Answer::Kind::CursorPosition, row, col};
    }
  }
  if (intermediates == "$" && final == 'y' && params.rfind("?1006;", 0) == 0) {
    // "?1006;" is six characters, so "?1006;2" leaves "2" as the state.
    return {Answer::Kind::SgrMouseMode, keynames::first_number(params.substr(6))};
  }
  return {};
}

void Learnt::take(const Answer& answer) {
  switch (answer.kind) {
    case Answer::Kind::KeyboardFlags:
      // Only the first verdict counts: flags arriving after the device attributes leave Legacy in
      // place.
      if (keyboard_ == Keyboard::Unknown) {
        keyboard_ = Keyboard::Protocol;
      }
      break;
    case Answer::Kind::DeviceAttributes:
      if (keyboard_ == Keyboard::Unknown) {
        keyboard_ = Keyboard::Legacy;  // no flags came before it
      }
      in_ = true;
      break;
    case Answer::Kind::SecondaryAttributes: secondary_ = answer.value; break;
    case Answer::Kind::SgrMouseMode: sgr_mouse_mode_ = answer.value; break;
    case Answer::Kind::StatusReport:
    case Answer::Kind::CursorPosition:
    case Answer::Kind::None: break;
  }
}

bool Learnt::erase_keeps_colour() const { return secondary_ != kGnuScreen; }

bool Learnt::mouse_welcome() const {
  // A missing mode report (-1) does not refuse the mouse, only an explicit 0 does. Without in_,
  // the initial values would already pass.
  return in_ && secondary_ != kGnuScreen && sgr_mouse_mode_ != 0;
}

int AnswerEndScanner::feed(const char* bytes, std::size_t size) {
  int ends = 0;
  for (std::size_t i = 0; i < size; ++i) {
    auto c = static_cast<unsigned char>(bytes[i]);
    bool digit = c >= '0' && c <= '9';
    Seen next = Seen::Nothing;
    switch (seen_) {
      case Seen::Esc: next = c == '[' ? Seen::Csi : Seen::Nothing; break;
      case Seen::Csi:
        // Zero is kept apart from Row so that "0n" counts but "10n" does not.
        next = c == '?' ? Seen::Attributes : c == '0' ? Seen::Zero : digit ? Seen::Row : next;
        break;
      case Seen::Attributes:
        ends += c == 'c' ? 1 : 0;
        next = digit || c == ';' ? Seen::Attributes : next;
        break;
      case Seen::Zero:
        ends += c == 'n' ? 1 : 0;
        next = digit ? Seen::Row : c == ';' ? Seen::Column : next;
        break;
      case Seen::Row: next = digit ? Seen::Row : c == ';' ? Seen::Column : next; break;
      case Seen::Column:
        ends += c == 'R' ? 1 : 0;
        next = digit ? Seen::Column : next;
        break;
      case Seen::Nothing: break;
    }
    // ESC restarts matching from every state, so a sequence cut short cannot hide the one after
    // it. The state outlives the call: "ESC [ 0" in one read and "n" in the next count as one.
    seen_ = c == 0x1B ? Seen::Esc : next;
  }
  return ends;
}

int answer_ends_in(const char* bytes, std::size_t size) {
  AnswerEndScanner scanner;
  return scanner.feed(bytes, size);
}

}  // namespace answers
