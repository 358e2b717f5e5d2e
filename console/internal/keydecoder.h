// Turns the bytes a terminal sends into korvent's key codes. Pure: it is fed bytes and told how
// much time has passed since the last one, and holds no terminal of its own.
#pragma once

#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "console/internal/answers.h"
#include "encoding/charset.h"

class KeyDecoder {
 public:
  struct Options {
    int esc_wait_ms = 50;  // a lone ESC (or zero byte) settles after this long without a byte
    int erase = -1;        // the terminal's VERASE byte, also Backspace; -1 for none
    // The locale's character set, which says how bytes from 0x80 up are typed; null for code
    // page 850 itself. It must outlive the decoder.
    const Charset* charset = nullptr;
  };

  // How long to wait for the rest of an escape sequence, string or character.
  static constexpr int kSequenceWaitMs = 500;
  // A control sequence longer than this is no key; it is dropped as soon as it is known to be
  // one.
  static constexpr std::size_t kMaxSequence = 64;
  // A string (OSC, DCS, APC, PM, SOS) longer than this is skipped to its terminator unread.
  static constexpr std::size_t kMaxString = 4096;
  // A paste types at most this many bytes; the rest, to its end marker, is dropped.
  static constexpr std::size_t kMaxPaste = std::size_t{64} * 1024;
  // Only the end marker ends a paste, which a terminal always sends; a paste ends without it
  // only after this long without a byte. Seconds, not the sequence wait: a link that stalls
  // mid-paste must not turn the rest into keys, and a person waits that long for nothing only
  // when the marker was lost for good.
  static constexpr int kPasteStallMs = 5000;

  // What the terminal's queries say of the bytes to come, told before each call to next() and
  // wait_ms() by whoever asks the terminal (queries.h).
  struct Told {
    answers::Awaiting awaiting;
    // The terminal speaks the keyboard protocol: once a first key has come in its form, Esc
    // comes as CSI 27 u, and a lone ESC byte is only a sequence start.
    bool keyboard_protocol = false;
  };

  explicit KeyDecoder(Options options) : options_(options) {}

  // Appends bytes that arrived from the terminal.
  void feed(std::string_view bytes);

  void tell(const Told& told) { told_ = told; }
  // The terminal's answers recognised among the keys since the last call, in order, for the
  // queries to follow; the call empties them.
  std::vector<answers::Answer> take_heard() { return std::exchange(heard_, {}); }

  // Where the screen sits in the window: left columns and top rows before it. Mouse positions
  // are reported on the screen, from 1 (a click left of it or above it at 0).
  void set_margins(int left, int top) {
    margin_left_ = left;
    margin_top_ = top;
  }

  // How many pastes have begun: the keys of one paste share the number.
  unsigned pastes() const { return pastes_; }

  // The bytes fed and not decoded yet.
  std::string_view pending() const { return unread(); }

  // The input has ended (end of file or a read error): from now on every key is Esc.
  void close() { closed_ = true; }

  // The next key, if the bytes so far decide one. idle_ms is how long the input has been silent
  // since the last byte was fed (negative: the bytes alone decide, no wait is over); an
  // unfinished sequence is settled once it has waited long enough. Unknown sequences, strings
  // and characters without a code page byte are dropped whole; answers are kept for take_heard.
  std::optional<int> next(int idle_ms);

  // When next() gave nothing: the idle time at which it will decide without further bytes,
  // or -1 when only a further byte can decide.
  int wait_ms() const;

  // The byte the terminal sent for the key next() gave last, as the terminal driver would have
  // seen it: the key's own byte where it was one byte, the control byte that the keyboard
  // protocol's form of Ctrl and a letter stands for; -1 for anything else (a sequence, a pasted
  // key, a character of several bytes).
  int sent_byte() const { return sent_byte_; }

 private:
  enum class Kind {
    Key,
    Drop,
    Incomplete,
    Overlong,
    OverlongString,
    PasteStart,
    PasteEnd,
    Answer,  // one of the terminal's answers to korvent's queries
  };
  struct Step {
    Kind kind;
    int value;                   // the key for Key, the wait for Incomplete, the number of a reply
    std::size_t length;          // the bytes to consume for Key, Drop and the over-long kinds
    bool protocol_form = false;  // a key in the keyboard protocol's own form
    int sent = -1;               // the byte the driver would have seen, -1 for none
    answers::Answer answer{};    // for Answer
  };
  // Where the decoder stands between two steps.
  enum class State {
    Keys,              // each byte starts a key, a sequence, a string or an answer
    Pasting,           // inside a paste, until its end marker, its cap or a silence
    SkippingSequence,  // the rest of an over-long control sequence, read and dropped
    SkippingString,    // the rest of an over-long string, to its terminator
  };
  // Whether a C1 byte (raw, or as UTF-8) introduces a sequence, or is a control alone.
  enum class Introducers { Sequences, Controls };

  // The step the bytes at the start of the unread input make, as the state reads them.
  Step decode_here(std::string_view bytes) const;
  Step decode_pasted(std::string_view bytes) const;
  Step decode(std::string_view bytes) const;
  Step decode_escape(std::string_view bytes) const;
  Step decode_alt_sequence(std::string_view bytes) const;
  Step decode_introduced(std::string_view bytes, std::size_t start, unsigned char seven) const;
  Step decode_csi(std::string_view bytes, std::size_t start) const;
  Step decode_ss3(std::string_view bytes, std::size_t start) const;
  Step decode_string(std::string_view bytes, std::size_t start) const;
  // A whole CSI sequence without intermediate bytes, length bytes long.
  Step csi_meaning(std::string_view params, unsigned char final, std::size_t length) const;
  // A single byte below 0x80 that is not ESC, as the legacy terminal sends it.
  int byte_key(unsigned char byte) const;
  // An ESC followed by a byte that starts no sequence: Esc, and that byte the next key.
  Step bare_esc() const;
  // Whether the sequence at the start of bytes (ESC first, whole) is one a key sends, which can
  // carry Alt: not a paste start, a mouse report, a string or a terminal's answer.
  static bool key_sequence(std::string_view bytes);
  // How long a lone ESC (or ESC ESC) waits for what follows.
  int esc_wait_ms() const;
  Step decode_high(std::string_view bytes, Introducers c1) const;
  Step decode_locale(std::string_view bytes) const;
  // Whether a string that starts before `start` has its end (a terminator, or an ESC that ends
  // it) among the bytes.
  bool has_string_end(std::string_view bytes, std::size_t start) const;
  bool utf8() const;
  bool c1_controls() const;
  // The length of the string terminator at the start of bytes (ST in any form, or BEL), 0 for
  // none, or -1 when the bytes so far may be one.
  int terminator(std::string_view bytes) const;
  // A CSI or SS3 sequence whose parameter and intermediate bytes run from start to i, unless
  // the byte at i is its final one: over-long, still arriving, or broken off.
  static std::optional<Step> unfinished(std::string_view bytes, std::size_t start, std::size_t i);
  // A whole sequence of length bytes that no key sends: one of the terminal's answers, or
  // nothing at all.
  Step answer_or_nothing(std::string_view params, std::string_view intermediates,
                         unsigned char final, std::size_t length) const;
  // The whole sequence of length bytes names code, or no key when code is 0.
  static Step named(int code, std::size_t length);
  // Unfinished bytes that have waited long enough: what they are taken for.
  Step given_up(std::string_view bytes) const;
  // The state's changes for a decoded step, and the key it gives.
  std::optional<int> follow(const Step& step);
  // A wait of wait_ms is over when idle_ms have passed or no byte can come any more; never for
  // a negative wait.
  bool settled(int wait_ms, int idle_ms) const;
  // How long the state lasts without a byte (a paste ends), -1 for ever.
  int silence_ms() const;
  bool skipping() const {
    return state_ == State::SkippingSequence || state_ == State::SkippingString;
  }
  // What next() gives when nothing is left to decode: Esc once the input has ended.
  std::optional<int> at_rest() const;
  std::string_view unread() const { return std::string_view(pending_).substr(start_); }
  void consume(std::size_t length);
  bool skip();

  Options options_;
  std::string pending_;
  std::size_t start_ = 0;  // bytes before it are decoded
  State state_ = State::Keys;
  std::size_t pasted_bytes_ = 0;
  unsigned pastes_ = 0;
  Told told_;
  std::vector<answers::Answer> heard_;
  int sent_byte_ = -1;
  bool protocol_key_seen_ = false;  // a key has come in the protocol's form: its push took
  bool closed_ = false;             // the input has ended: whatever waits is settled at once
  int margin_left_ = 0;
  int margin_top_ = 0;
};
