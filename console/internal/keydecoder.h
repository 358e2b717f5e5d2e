// Turns the bytes a terminal sends into korvent's key codes. Pure: it is fed bytes and told how
// much time has passed since the last one, and holds no terminal of its own.
#pragma once

#include <array>
#include <optional>
#include <string>
#include <string_view>

class KeyDecoder {
 public:
  struct Options {
    int esc_wait_ms = 50;  // a lone ESC (or zero byte) settles after this long without a byte
    bool utf8 = false;     // the locale is UTF-8: a malformed character is no key
    int erase = -1;        // the terminal's VERASE byte, also Backspace; -1 for none
    // The code page 850 byte (or -1 for none) of each byte 0x80..0xFF of the locale's set, for
    // bytes that are no UTF-8; none when the set is code page 850 itself.
    std::optional<std::array<int, 128>> locale_bytes;
  };

  // How long to wait for the rest of an escape sequence or UTF-8 character.
  static constexpr int kSequenceWaitMs = 500;
  // A sequence longer than this is no key; it is dropped as soon as it is known to be one.
  static constexpr std::size_t kMaxSequence = 64;

  explicit KeyDecoder(Options options) : options_(options) {}

  // Appends bytes that arrived from the terminal.
  void feed(std::string_view bytes);

  // The input has ended (end of file or a read error): from now on every key is Esc.
  void close() { closed_ = true; }

  // The next key, if the bytes so far decide one. idle_ms is the time since the last byte was
  // fed; an unfinished sequence is settled once it has waited long enough. Unknown sequences
  // and characters without a code page byte are dropped whole.
  std::optional<int> next(int idle_ms);

  // When next() gave nothing: the idle time at which it will decide without further bytes,
  // or -1 when only a further byte can decide.
  int wait_ms() const;

 private:
  enum class Kind { Key, Drop, Incomplete, Overlong };
  struct Step {
    Kind kind;
    int value;  // the key for Key, the bytes to consume for Key and Drop, the wait for Incomplete
    std::size_t length;
  };

  Step decode(std::string_view bytes) const;
  Step decode_csi(std::string_view bytes) const;
  Step decode_ss3(std::string_view bytes) const;
  Step decode_high(std::string_view bytes) const;
  // A CSI or SS3 sequence whose parameter and intermediate bytes end at i, unless the byte at
  // i is its final one: over-long, still arriving, or broken off.
  static std::optional<Step> unfinished(std::string_view bytes, std::size_t i);
  // The whole sequence of length bytes names code, or no key when code is 0.
  static Step named(int code, std::size_t length);
  Step locale_byte(unsigned char byte) const;
  std::string_view unread() const { return std::string_view(pending_).substr(start_); }
  void consume(std::size_t length);
  bool skip_overlong();

  Options options_;
  std::string pending_;
  std::size_t start_ = 0;  // bytes before it are decoded
  bool skipping_ = false;  // inside an over-long sequence, until its final byte
  bool closed_ = false;
};
