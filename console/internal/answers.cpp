/*
 * Picks the terminal's answers out of control sequences and keeps what they reveal. recognise
 * classifies one sequence, and Learnt gathers the results. The device attributes count as the last
 * answer: a keyboard still unknown is then settled as legacy, and the mouse can be decided on. The
 * scanner finds that same answer in raw bytes.
 */
#include "console/internal/answers.h"

#include "console/internal/keynames.h"

namespace answers {

namespace {

// GNU screen's secondary device attributes.
constexpr int kGnuScreen = 83;

}  // namespace

Answer recognise(std::string_view params, std::string_view intermediates, unsigned char final) {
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
  // substr(6) drops "?1006;", so "?1006;2" hands on "2".
  if (intermediates == "$" && final == 'y' && params.rfind("?1006;", 0) == 0) {
    return {Answer::Kind::SgrMouseMode, keynames::first_number(params.substr(6))};
  }
  return {};
}

void Learnt::take(const Answer& answer) {
  switch (answer.kind) {
    case Answer::Kind::KeyboardFlags:
      // The first verdict stays: flags that arrive after the device attributes no longer change
      // Legacy.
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
    case Answer::Kind::None: break;
  }
}

bool Learnt::mouse_welcome() const {
  // A reported mode of 0 means that the terminal does not know SGR mouse reports.
  return in_ && secondary_ != kGnuScreen && sgr_mouse_mode_ != 0;
}

// seen_ counts the matched part of ESC [ ? and outlives the call, so an answer split between two
// reads, such as "ESC [ ?" and "6c", is still found. An ESC restarts the match at any point.
bool LastAnswerScanner::feed(const char* bytes, std::size_t size) {
  for (std::size_t i = 0; i < size; ++i) {
    auto c = static_cast<unsigned char>(bytes[i]);
    if (c == 0x1B) {
      seen_ = 1;
    } else if ((seen_ == 1 && c == '[') || (seen_ == 2 && c == '?')) {
      ++seen_;
    } else if (seen_ == 3 && c == 'c') {
      return true;
    } else if (!(seen_ == 3 && ((c >= '0' && c <= '9') || c == ';'))) {
      seen_ = 0;
    }
  }
  return false;
}

bool holds_last_answer(const char* bytes, std::size_t size) {
  LastAnswerScanner scanner;
  return scanner.feed(bytes, size);
}

}  // namespace answers
