#include "console/internal/keydecoder.h"

#include <algorithm>

#include "console/internal/keynames.h"
#include "console/keys.h"
#include "encoding/cp850.h"
#include "encoding/utf8.h"

namespace {

constexpr unsigned char kEscByte = 0x1B;
constexpr unsigned char kBel = 0x07;
constexpr unsigned char kSt = 0x9C;  // the string terminator's 8-bit form
constexpr std::string_view kPasteEnd = "\x1b[201~";

bool is_printable(int code) { return (code >= 0x20 && code < 0x7F) || (code < 0 && code >= -128); }

// The second byte of ESC [ (CSI), ESC O (SS3), and of the strings: ESC ] (OSC), ESC P (DCS),
// ESC _ (APC), ESC ^ (PM), ESC X (SOS). An 8-bit C1 byte is the same less 0x40.
bool is_string_introducer(unsigned char seven) {
  return seven == ']' || seven == 'P' || seven == '_' || seven == '^' || seven == 'X';
}
bool introduces_sequence(unsigned char seven) {
  return seven == '[' || seven == 'O' || is_string_introducer(seven);
}
bool is_c1(char32_t ch) { return ch >= 0x80 && ch <= 0x9F; }

// Where the run of bytes from i that accepts takes ends, at the latest at limit.
template <class Accepts>
std::size_t run_end(std::string_view bytes, std::size_t i, std::size_t limit, Accepts accepts) {
  while (i < std::min(bytes.size(), limit) && accepts(static_cast<unsigned char>(bytes[i]))) {
    ++i;
  }
  return i;
}

bool is_param(unsigned char c) { return c >= 0x30 && c <= 0x3F; }
bool is_intermediate(unsigned char c) { return c >= 0x20 && c <= 0x2F; }
bool is_final(unsigned char c) { return c >= 0x40 && c <= 0x7E; }

}  // namespace

void KeyDecoder::feed(std::string_view bytes) {
  if (start_ > 0 && start_ >= pending_.size() / 2) {
    pending_.erase(0, start_);
    start_ = 0;
  }
  pending_.append(bytes);
}

void KeyDecoder::consume(std::size_t length) {
  start_ += length;
  if (start_ == pending_.size()) {
    pending_.clear();
    start_ = 0;
  }
}

bool KeyDecoder::utf8() const {
  return options_.charset != nullptr && options_.charset->kind() == Charset::Kind::Utf8;
}

bool KeyDecoder::c1_controls() const {
  return options_.charset != nullptr && options_.charset->c1_controls();
}

int KeyDecoder::terminator(std::string_view bytes) const {
  auto first = static_cast<unsigned char>(bytes[0]);
  if (first == kBel) {
    return 1;
  }
  if (first == kEscByte) {
    if (bytes.size() < 2) {
      return -1;
    }
    return bytes[1] == '\\' ? 2 : 0;
  }
  if (first == kSt && c1_controls()) {
    return 1;
  }
  if (first == 0xC2 && utf8()) {
    if (bytes.size() < 2) {
      return -1;
    }
    return static_cast<unsigned char>(bytes[1]) == kSt ? 2 : 0;
  }
  return 0;
}

// The rest of what is skipped: an over-long sequence's parameter and intermediate bytes and
// then its final one, or a string's bytes to its terminator. True while it is not over yet.
bool KeyDecoder::skip() {
  std::string_view bytes = unread();
  std::size_t i = 0;
  bool over = false;
  if (state_ == State::SkippingSequence) {
    i = run_end(bytes, 0, bytes.size(),
                [](unsigned char c) { return is_param(c) || is_intermediate(c); });
    if (i < bytes.size()) {
      over = true;
      if (is_final(static_cast<unsigned char>(bytes[i]))) {
        ++i;
      }
    }
  } else {
    for (; i < bytes.size(); ++i) {
      int end = terminator(bytes.substr(i));
      if (end < 0) {
        break;  // perhaps a terminator: wait for its next byte
      }
      if (end > 0 || static_cast<unsigned char>(bytes[i]) == kEscByte) {
        // An ESC that is no ST ends the string too, and starts what follows.
        over = true;
        i += static_cast<std::size_t>(end);
        break;
      }
    }
  }
  consume(i);
  if (over) {
    state_ = State::Keys;
  }
  return !over;
}

std::optional<int> KeyDecoder::next(int idle_ms) {
  sent_byte_ = -1;
  for (;;) {
    if (skipping() && skip()) {
      return at_rest();
    }
    std::string_view bytes = unread();
    if (bytes.empty()) {
      if (settled(silence_ms(), idle_ms)) {
        state_ = State::Keys;  // a paste whose end marker never came
      }
      return at_rest();
    }
    Step step = decode_here(bytes);
    if (step.kind == Kind::Incomplete) {
      if (!settled(step.value, idle_ms)) {
        return std::nullopt;
      }
      step = given_up(bytes);
    }
    consume(step.length);
    if (std::optional<int> code = follow(step)) {
      return code;
    }
  }
}

std::optional<int> KeyDecoder::at_rest() const {
  return closed_ ? std::optional<int>(key::kEsc) : std::nullopt;
}

bool KeyDecoder::settled(int wait_ms, int idle_ms) const {
  return wait_ms >= 0 && (closed_ || idle_ms >= wait_ms);
}

int KeyDecoder::silence_ms() const { return state_ == State::Pasting ? kPasteStallMs : -1; }

KeyDecoder::Step KeyDecoder::decode_here(std::string_view bytes) const {
  return state_ == State::Pasting ? decode_pasted(bytes) : decode(bytes);
}

// In a paste an ESC starts nothing but the end marker; any other is dropped alone, and so is a
// C1 control: a pasted line end or ESC never leaves a field or ends korvent.
KeyDecoder::Step KeyDecoder::decode_pasted(std::string_view bytes) const {
  if (static_cast<unsigned char>(bytes[0]) == kEscByte) {
    if (bytes.substr(0, kPasteEnd.size()) == kPasteEnd) {
      return {Kind::PasteEnd, 0, kPasteEnd.size()};
    }
    if (kPasteEnd.substr(0, bytes.size()) == bytes) {
      return {Kind::Incomplete, kSequenceWaitMs, 0};  // perhaps the end marker, still arriving
    }
    return {Kind::Drop, 0, 1};
  }
  if (bytes[0] == '\0') {
    return {Kind::Drop, 0, 1};
  }
  if (static_cast<unsigned char>(bytes[0]) >= 0x80) {
    return decode_high(bytes, Introducers::Controls);
  }
  return decode(bytes);
}

// Bytes that waited long enough without becoming a whole key: a lone ESC (or ESC ESC: two Esc
// presses) is Esc; anything else unfinished (a sequence, string or character, a lone zero
// byte, an ESC in a paste) is dropped.
KeyDecoder::Step KeyDecoder::given_up(std::string_view bytes) const {
  bool esc = static_cast<unsigned char>(bytes[0]) == kEscByte;
  bool esc_alone = esc && (bytes.size() == 1 || (bytes.size() == 2 && bytes[1] == '\x1b'));
  if (state_ == State::Keys && esc_alone) {
    return bare_esc();  // a second ESC after it is decoded on its own
  }
  return {Kind::Drop, 0, state_ == State::Pasting && esc ? 1 : bytes.size()};
}

// What a decoded step changes, and the key it gives, if any. In a paste its printable
// characters are pasted keys; its controls and sequences are dropped.
std::optional<int> KeyDecoder::follow(const Step& step) {
  bool pasted = state_ == State::Pasting;
  if (pasted) {
    pasted_bytes_ += step.length;
  }
  switch (step.kind) {
    case Kind::Key:
      if (!pasted) {
        protocol_key_seen_ = protocol_key_seen_ || step.protocol_form;
        sent_byte_ = step.sent;
        return step.value;
      }
      // Past the cap the paste's bytes are dropped to its end marker, never typed.
      return is_printable(step.value) && pasted_bytes_ <= kMaxPaste
                 ? std::optional<int>(key::pasted(step.value))
                 : std::nullopt;
    case Kind::Overlong: state_ = State::SkippingSequence; break;
    case Kind::OverlongString: state_ = State::SkippingString; break;
    case Kind::PasteStart:
      state_ = State::Pasting;
      pasted_bytes_ = 0;
      ++pastes_;
      break;
    case Kind::PasteEnd: state_ = State::Keys; break;
    case Kind::Answer: heard_.push_back(step.answer); break;
    case Kind::Drop:
    case Kind::Incomplete: break;
  }
  return std::nullopt;
}

int KeyDecoder::wait_ms() const {
  if (skipping()) {
    return -1;
  }
  std::string_view bytes = unread();
  if (bytes.empty()) {
    return silence_ms();
  }
  Step step = decode_here(bytes);
  return step.kind == Kind::Incomplete ? step.value : 0;
}

KeyDecoder::Step KeyDecoder::decode(std::string_view bytes) const {
  auto first = static_cast<unsigned char>(bytes[0]);
  if (first == 0x00) {
    // A PC console's extended key: the zero byte and a scan byte, sent together. A zero byte
    // alone is Ctrl-Space, which means nothing here.
    if (bytes.size() < 2) {
      return {Kind::Incomplete, options_.esc_wait_ms, 0};
    }
    if (static_cast<unsigned char>(bytes[1]) == kEscByte) {
      return {Kind::Drop, 0, 1};  // never a scan byte: the ESC starts what follows
    }
    return {Kind::Key, key::extended(static_cast<unsigned char>(bytes[1])), 2};
  }
  if (first == kEscByte) {
    return decode_escape(bytes);
  }
  if (first >= 0x80) {
    return decode_high(bytes, Introducers::Sequences);
  }
  return {Kind::Key, byte_key(first), 1, false, first};
}

int KeyDecoder::byte_key(unsigned char byte) const {
  if (byte == 0x7F || byte == 0x08 || static_cast<int>(byte) == options_.erase) {
    return key::kBackspace;
  }
  if (byte == 0x0D || byte == 0x0A) {
    return key::kEnter;
  }
  return key::plain(byte);
}

// Where the protocol is spoken, Esc comes as CSI 27 u, and a bare ESC byte is no key at all.
// Until a first key has come in the protocol's form, the terminal may not have had the push when
// Esc was pressed: a bare ESC is still Esc.
KeyDecoder::Step KeyDecoder::bare_esc() const {
  return told_.keyboard_protocol && protocol_key_seen_
             ? Step{Kind::Drop, 0, 1}
             : Step{Kind::Key, key::kEsc, 1, false, kEscByte};
}

int KeyDecoder::esc_wait_ms() const {
  bool protocol = told_.keyboard_protocol && protocol_key_seen_;
  return protocol || told_.awaiting.answer ? kSequenceWaitMs : options_.esc_wait_ms;
}

bool KeyDecoder::key_sequence(std::string_view bytes) {
  auto introducer = static_cast<unsigned char>(bytes[1]);
  if (introducer == 'O') {
    return true;
  }
  if (introducer != '[' || bytes.size() < 3) {
    return false;  // a string
  }
  auto first = static_cast<unsigned char>(bytes[2]);
  bool private_marker = first >= 0x3C && first <= 0x3F;  // < = > ?: reports and answers
  return !private_marker && first != 'M' && bytes.substr(2, 4) != "200~";
}

KeyDecoder::Step KeyDecoder::decode_escape(std::string_view bytes) const {
  if (bytes.size() < 2) {
    return {Kind::Incomplete, esc_wait_ms(), 0};
  }
  auto second = static_cast<unsigned char>(bytes[1]);
  if (introduces_sequence(second)) {
    return decode_introduced(bytes, 2, second);
  }
  if (second == kEscByte) {
    return decode_alt_sequence(bytes);
  }
  if (second < 0x20 || second == 0x7F) {
    return bare_esc();  // the control byte after it is the next key
  }
  // Alt and a key: nothing korvent knows, and never the Esc that would end it; but Alt+0 and
  // Alt+1 are F10 and F1.
  if (second < 0x80) {
    return named(keynames::alt_digit_key(second), 2);
  }
  Step alt = decode_high(bytes.substr(1), Introducers::Sequences);
  return alt.kind == Kind::Incomplete ? alt : Step{Kind::Drop, 0, 1 + alt.length};
}

// ESC ESC: two Esc keys, or, when a whole key sequence follows at once, Alt and that key (rxvt's
// Alt+Up is ESC ESC [ A), which is dropped whole like Alt and a letter. Only a key carries Alt:
// before a paste start, a mouse report, a string or an answer the first ESC is Esc.
KeyDecoder::Step KeyDecoder::decode_alt_sequence(std::string_view bytes) const {
  if (bytes.size() < 3) {
    return {Kind::Incomplete, esc_wait_ms(), 0};
  }
  if (!introduces_sequence(static_cast<unsigned char>(bytes[2]))) {
    return bare_esc();
  }
  Step inner = decode_escape(bytes.substr(1));
  switch (inner.kind) {
    case Kind::Incomplete: return inner;
    case Kind::Overlong:
    case Kind::OverlongString:
    case Kind::Key:
    case Kind::Drop:
      if (key_sequence(bytes.substr(1)) &&
          !(inner.kind == Kind::Key && key::is_mouse(inner.value))) {
        return inner.kind == Kind::Key ? Step{Kind::Drop, 0, 1 + inner.length}
                                       : Step{inner.kind, 0, 1 + inner.length};
      }
      break;
    case Kind::PasteStart:
    case Kind::PasteEnd:
    case Kind::Answer: break;
  }
  return bare_esc();
}

// A sequence whose introducer (ESC and seven, or its 8-bit C1 form) takes the bytes before
// start.
KeyDecoder::Step KeyDecoder::decode_introduced(std::string_view bytes, std::size_t start,
                                               unsigned char seven) const {
  if (seven == '[') {
    return decode_csi(bytes, start);
  }
  if (seven == 'O') {
    return decode_ss3(bytes, start);
  }
  if (is_string_introducer(seven)) {
    return decode_string(bytes, start);
  }
  return {Kind::Drop, 0, start};  // another C1 control, a stray ST among them
}

KeyDecoder::Step KeyDecoder::decode_csi(std::string_view bytes, std::size_t start) const {
  std::size_t i = start;
  if (i == bytes.size()) {
    return {Kind::Incomplete, kSequenceWaitMs, 0};
  }
  if (bytes[i] == '[') {
    // The Linux console's F1..F5: ESC [ [ A .. E.
    if (i + 1 == bytes.size()) {
      return {Kind::Incomplete, kSequenceWaitMs, 0};
    }
    auto final = static_cast<unsigned char>(bytes[i + 1]);
    return named(keynames::console_key(final), is_final(final) ? i + 2 : i + 1);
  }
  if (bytes[i] == 'M') {
    // The old mouse report: CSI M and three bytes of button and position, whatever they are.
    return i + 4 <= bytes.size() ? Step{Kind::Drop, 0, i + 4}
                                 : Step{Kind::Incomplete, kSequenceWaitMs, 0};
  }
  i = run_end(bytes, i, start + kMaxSequence, is_param);
  std::string_view params = bytes.substr(start, i - start);
  // rxvt ends modified keys with '$' after plain digits; anywhere else '$' is an intermediate
  // byte, as in the mode report CSI ? 1 ; 2 $ y.
  bool digits = !params.empty() && params.find_first_not_of("0123456789") == std::string::npos;
  if (i < bytes.size() && bytes[i] == '$' && digits) {
    return named(keynames::tilde_key(keynames::first_number(params)), i + 1);
  }
  std::size_t intermediates = i;
  i = run_end(bytes, i, start + kMaxSequence, is_intermediate);
  if (std::optional<Step> cut = unfinished(bytes, start, i)) {
    return *cut;
  }
  if (i != intermediates) {
    return answer_or_nothing(params, bytes.substr(intermediates, i - intermediates),
                             static_cast<unsigned char>(bytes[i]), i + 1);
  }
  return csi_meaning(params, static_cast<unsigned char>(bytes[i]), i + 1);
}

KeyDecoder::Step KeyDecoder::csi_meaning(std::string_view params, unsigned char final,
                                         std::size_t length) const {
  char marker = params.empty() ? '\0' : params[0];
  if (marker == '?' || marker == '>') {  // no key sends these: answers, or nothing
    return answer_or_nothing(params, {}, final, length);
  }
  if (marker == '<') {
    return named(final == 'M' || final == 'm'
                     ? keynames::mouse_report(params.substr(1), final, margin_left_, margin_top_)
                     : 0,
                 length);
  }
  if (final == '~' && params == "200") {
    return {Kind::PasteStart, 0, length};
  }
  if (final == 'n' || (final == 'R' && told_.awaiting.position)) {
    return answer_or_nothing(params, {}, final, length);  // no key ends in n
  }
  if (final == 'u') {
    keynames::ProtocolKey pressed = keynames::protocol_key(params);
    Step step = named(pressed.code, length);
    if (pressed.control) {  // Ctrl and a letter: the byte the legacy terminal sends
      step = named(
          pressed.code == 0x1B ? key::kEsc : byte_key(static_cast<unsigned char>(pressed.code)),
          length);
      step.sent = pressed.code;
    }
    step.protocol_form = true;
    return step;
  }
  bool tilde = final == '~' || final == '^' || final == '@';
  return named(
      tilde ? keynames::tilde_key(keynames::first_number(params)) : keynames::letter_key(final),
      length);
}

KeyDecoder::Step KeyDecoder::answer_or_nothing(std::string_view params,
                                               std::string_view intermediates, unsigned char final,
                                               std::size_t length) const {
  answers::Answer answer =
      answers::recognise(params, intermediates, final, told_.awaiting.position);
  if (answer.kind == answers::Answer::Kind::None) {
    return named(0, length);
  }
  Step step{Kind::Answer, 0, length};
  step.answer = answer;
  return step;
}

KeyDecoder::Step KeyDecoder::decode_ss3(std::string_view bytes, std::size_t start) const {
  std::size_t i = run_end(bytes, start, start + kMaxSequence, is_param);
  if (std::optional<Step> cut = unfinished(bytes, start, i)) {
    return *cut;
  }
  return named(keynames::letter_key(static_cast<unsigned char>(bytes[i])), i + 1);
}

// A string is dropped whole, payload and terminator; an ESC that is no ST ends it too and is
// decoded anew. Only a terminal answering sends one: while no answer is outstanding, a string
// start whose end has not come with it is Alt and a key (Alt+], Alt+Shift+P, ...), dropped,
// so that it cannot swallow the keys typed after it.
KeyDecoder::Step KeyDecoder::decode_string(std::string_view bytes, std::size_t start) const {
  if (!told_.awaiting.string && !has_string_end(bytes, start)) {
    return {Kind::Drop, 0, start};
  }
  for (std::size_t i = start; i < bytes.size(); ++i) {
    if (i - start >= kMaxString) {
      return {Kind::OverlongString, 0, i};
    }
    int end = terminator(bytes.substr(i));
    if (end < 0) {
      break;
    }
    if (end > 0) {
      return {Kind::Drop, 0, i + static_cast<std::size_t>(end)};
    }
    if (static_cast<unsigned char>(bytes[i]) == kEscByte) {
      return {Kind::Drop, 0, i};
    }
  }
  return {Kind::Incomplete, kSequenceWaitMs, 0};
}

bool KeyDecoder::has_string_end(std::string_view bytes, std::size_t start) const {
  for (std::size_t i = start; i < bytes.size(); ++i) {
    if (terminator(bytes.substr(i)) > 0 || static_cast<unsigned char>(bytes[i]) == kEscByte) {
      return true;
    }
  }
  return false;
}

std::optional<KeyDecoder::Step> KeyDecoder::unfinished(std::string_view bytes, std::size_t start,
                                                       std::size_t i) {
  if (i - start >= kMaxSequence) {
    return Step{Kind::Overlong, 0, i};
  }
  if (i == bytes.size()) {
    return Step{Kind::Incomplete, kSequenceWaitMs, 0};
  }
  if (!is_final(static_cast<unsigned char>(bytes[i]))) {
    return Step{Kind::Drop, 0, i};  // broken off: the stray byte is decoded on its own
  }
  return std::nullopt;
}

KeyDecoder::Step KeyDecoder::named(int code, std::size_t length) {
  return {code != 0 ? Kind::Key : Kind::Drop, code, length};
}

// A byte from 0x80: a C1 control where the locale has them (raw in a single-byte set, as
// U+0080..U+009F in UTF-8), or a character of the locale's set.
KeyDecoder::Step KeyDecoder::decode_high(std::string_view bytes, Introducers c1) const {
  auto first = static_cast<unsigned char>(bytes[0]);
  if (is_c1(first) && c1_controls()) {
    return c1 == Introducers::Controls
               ? Step{Kind::Drop, 0, 1}
               : decode_introduced(bytes, 1, static_cast<unsigned char>(first - 0x40));
  }
  if (!utf8()) {
    return decode_locale(bytes);
  }
  utf8::Decoded decoded = utf8::decode(bytes);
  if (decoded.status == utf8::Decoded::Status::Ok) {
    if (is_c1(decoded.ch)) {
      return c1 == Introducers::Controls
                 ? Step{Kind::Drop, 0, decoded.length}
                 : decode_introduced(bytes, 2, static_cast<unsigned char>(decoded.ch - 0x40));
    }
    // A whole character; one without a code page byte is no key.
    int byte = cp850::from_unicode(decoded.ch);
    return byte < 0 ? Step{Kind::Drop, 0, decoded.length}
                    : Step{Kind::Key, key::plain(static_cast<unsigned char>(byte)), decoded.length};
  }
  return decoded.status == utf8::Decoded::Status::Incomplete
             ? Step{Kind::Incomplete, kSequenceWaitMs, 0}
             : Step{Kind::Drop, 0, decoded.length};
}

// A character of a locale other than UTF-8, by that locale's rules alone (a whole character at
// a time, so that no trail byte becomes a key): however reads split the bytes, they mean the
// same.
KeyDecoder::Step KeyDecoder::decode_locale(std::string_view bytes) const {
  auto first = static_cast<unsigned char>(bytes[0]);
  if (options_.charset == nullptr) {
    return {Kind::Key, key::plain(first), 1, false, first};  // code page 850 itself
  }
  Charset::Typed typed = options_.charset->typed(bytes);
  switch (typed.status) {
    case Charset::Typed::Status::Incomplete: return {Kind::Incomplete, kSequenceWaitMs, 0};
    case Charset::Typed::Status::Malformed: return {Kind::Drop, 0, typed.length};
    case Charset::Typed::Status::Ok: break;
  }
  if (typed.cp850 < 0) {
    return {Kind::Drop, 0, typed.length};
  }
  return {Kind::Key, key::plain(static_cast<unsigned char>(typed.cp850)), typed.length, false,
          typed.length == 1 ? first : -1};
}
