#include "console/internal/keydecoder.h"

#include "console/keys.h"
#include "encoding/cp850.h"
#include "encoding/utf8.h"

namespace {

constexpr unsigned char kEscByte = 0x1B;

bool is_param(unsigned char c) { return c >= 0x30 && c <= 0x3F; }
bool is_intermediate(unsigned char c) { return c >= 0x20 && c <= 0x2F; }
bool is_final(unsigned char c) { return c >= 0x40 && c <= 0x7E; }

// The first number of a parameter string, or -1 when it starts with no digit.
int first_number(std::string_view params) {
  int n = -1;
  for (char c : params) {
    if (c < '0' || c > '9') {
      break;
    }
    n = (n < 0 ? 0 : n * 10) + (c - '0');
    if (n > 1000) {
      return -1;
    }
  }
  return n;
}

// Keys named by a final letter: arrows, Home and End in CSI and SS3, F1..F4.
int letter_key(unsigned char final) {
  switch (final) {
    case 'A': return key::kUp;
    case 'B': return key::kDown;
    case 'C': return key::kRight;
    case 'D': return key::kLeft;
    case 'H': return key::kHome;
    case 'F': return key::kEnd;
    case 'P': return key::kF1;
    case 'Q': return key::extended(0x3C);
    case 'R': return key::extended(0x3D);
    case 'S': return key::extended(0x3E);
    default: return 0;
  }
}

// Keys named by a number before '~' (or rxvt's '$', '^', '@').
int tilde_key(int number) {
  switch (number) {
    case 1:
    case 7: return key::kHome;
    case 4:
    case 8: return key::kEnd;
    case 2: return key::kInsert;
    case 3: return key::kDelete;
    case 5: return key::kPgUp;
    case 6: return key::kPgDn;
    case 11:
    case 12:
    case 13:
    case 14:
    case 15: return key::extended(0x3B + (number - 11));
    case 17:
    case 18:
    case 19:
    case 20:
    case 21: return key::extended(0x40 + (number - 17));
    default: return 0;
  }
}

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

// The rest of an over-long sequence: its parameter and intermediate bytes, then its final one.
// True while it is not over yet.
bool KeyDecoder::skip_overlong() {
  std::string_view bytes = unread();
  std::size_t i = 0;
  while (i < bytes.size() && (is_param(static_cast<unsigned char>(bytes[i])) ||
                              is_intermediate(static_cast<unsigned char>(bytes[i])))) {
    ++i;
  }
  if (i < bytes.size()) {
    skipping_ = false;
    if (is_final(static_cast<unsigned char>(bytes[i]))) {
      ++i;
    }
  }
  consume(i);
  return skipping_;
}

std::optional<int> KeyDecoder::next(int idle_ms) {
  for (;;) {
    if (skipping_ && skip_overlong()) {
      return closed_ ? std::optional<int>(key::kEsc) : std::nullopt;
    }
    std::string_view bytes = unread();
    if (bytes.empty()) {
      return closed_ ? std::optional<int>(key::kEsc) : std::nullopt;
    }
    Step step = decode(bytes);
    if (step.kind == Kind::Incomplete) {
      bool settled = closed_ || (step.value >= 0 && idle_ms >= step.value);
      if (!settled) {
        return std::nullopt;
      }
      bool lone_esc = bytes.size() == 1 && static_cast<unsigned char>(bytes[0]) == kEscByte;
      consume(bytes.size());
      if (lone_esc) {
        return key::kEsc;
      }
      continue;  // an unfinished sequence or a lone zero byte is dropped whole
    }
    if (step.kind == Kind::Overlong) {
      skipping_ = true;
    }
    consume(step.length);
    if (step.kind == Kind::Key) {
      return step.value;
    }
  }
}

int KeyDecoder::wait_ms() const {
  std::string_view bytes = unread();
  if (bytes.empty() || skipping_) {
    return -1;
  }
  Step step = decode(bytes);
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
    return {Kind::Key, key::extended(static_cast<unsigned char>(bytes[1])), 2};
  }
  if (first == kEscByte) {
    if (bytes.size() < 2) {
      return {Kind::Incomplete, options_.esc_wait_ms, 0};
    }
    auto second = static_cast<unsigned char>(bytes[1]);
    if (second == '[') {
      return decode_csi(bytes);
    }
    if (second == 'O') {
      return decode_ss3(bytes);
    }
    if (second < 0x20 || second == 0x7F) {
      return {Kind::Key, key::kEsc, 1};  // the control byte after it is the next key
    }
    // Alt and a key: nothing korvent knows, and never the Esc that would end it.
    if (second < 0x80) {
      return {Kind::Drop, 0, 2};
    }
    Step alt = decode_high(bytes.substr(1));
    return alt.kind == Kind::Incomplete ? alt : Step{Kind::Drop, 0, 1 + alt.length};
  }
  if (first == 0x7F || first == 0x08 || static_cast<int>(first) == options_.erase) {
    return {Kind::Key, key::kBackspace, 1};
  }
  if (first == 0x0D || first == 0x0A) {
    return {Kind::Key, key::kEnter, 1};
  }
  if (first >= 0x80) {
    return decode_high(bytes);
  }
  return {Kind::Key, key::plain(first), 1};
}

KeyDecoder::Step KeyDecoder::decode_csi(std::string_view bytes) const {
  std::size_t i = 2;
  if (i == bytes.size()) {
    return {Kind::Incomplete, kSequenceWaitMs, 0};
  }
  if (bytes[i] == '[') {
    // The Linux console's F1..F5: ESC [ [ A .. E.
    if (i + 1 == bytes.size()) {
      return {Kind::Incomplete, kSequenceWaitMs, 0};
    }
    auto final = static_cast<unsigned char>(bytes[i + 1]);
    if (final >= 'A' && final <= 'E') {
      return {Kind::Key, key::extended(static_cast<unsigned char>(0x3B + (final - 'A'))), 4};
    }
    return {Kind::Drop, 0, is_final(final) ? 4U : 3U};
  }
  while (i < bytes.size() && i <= kMaxSequence && is_param(static_cast<unsigned char>(bytes[i]))) {
    ++i;
  }
  std::string_view params = bytes.substr(2, i - 2);
  // rxvt ends modified keys with '$', which would otherwise read as an intermediate byte.
  if (i < bytes.size() && bytes[i] == '$' && !params.empty()) {
    return named(tilde_key(first_number(params)), i + 1);
  }
  std::size_t intermediates = i;
  while (i < bytes.size() && i <= kMaxSequence &&
         is_intermediate(static_cast<unsigned char>(bytes[i]))) {
    ++i;
  }
  if (std::optional<Step> cut = unfinished(bytes, i)) {
    return *cut;
  }
  auto final = static_cast<unsigned char>(bytes[i]);
  int code = 0;
  if (i == intermediates) {
    bool tilde = final == '~' || final == '^' || final == '@';
    code = tilde ? tilde_key(first_number(params)) : letter_key(final);
  }
  return named(code, i + 1);
}

KeyDecoder::Step KeyDecoder::decode_ss3(std::string_view bytes) const {
  std::size_t i = 2;
  while (i < bytes.size() && i <= kMaxSequence && is_param(static_cast<unsigned char>(bytes[i]))) {
    ++i;
  }
  if (std::optional<Step> cut = unfinished(bytes, i)) {
    return *cut;
  }
  return named(letter_key(static_cast<unsigned char>(bytes[i])), i + 1);
}

std::optional<KeyDecoder::Step> KeyDecoder::unfinished(std::string_view bytes, std::size_t i) {
  if (i > kMaxSequence) {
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

KeyDecoder::Step KeyDecoder::locale_byte(unsigned char byte) const {
  if (!options_.locale_bytes) {
    return {Kind::Key, key::plain(byte), 1};
  }
  int cp850 = (*options_.locale_bytes)[byte - 0x80U];
  return cp850 < 0 ? Step{Kind::Drop, 0, 1}
                   : Step{Kind::Key, key::plain(static_cast<unsigned char>(cp850)), 1};
}

// A byte from 0x80: a UTF-8 character in any locale; otherwise, outside a UTF-8 locale, a byte
// of the locale's set. A terminal sends a character whole, so outside UTF-8 nothing waits.
KeyDecoder::Step KeyDecoder::decode_high(std::string_view bytes) const {
  utf8::Decoded decoded = utf8::decode(bytes);
  if (decoded.status == utf8::Decoded::Status::Ok) {
    // A whole character; one without a code page byte is no key.
    int byte = cp850::from_unicode(decoded.ch);
    return byte < 0 ? Step{Kind::Drop, 0, decoded.length}
                    : Step{Kind::Key, key::plain(static_cast<unsigned char>(byte)), decoded.length};
  }
  if (!options_.utf8) {
    return locale_byte(static_cast<unsigned char>(bytes[0]));
  }
  if (decoded.status == utf8::Decoded::Status::Incomplete) {
    return {Kind::Incomplete, kSequenceWaitMs, 0};
  }
  return {Kind::Drop, 0, decoded.length};
}
