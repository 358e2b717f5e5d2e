// Turns the bytes a terminal sends into korvent's key codes. Pure: it is fed bytes and told how
// much time has passed since the last one, and holds no terminal of its own.
#pragma once

#include <optional>
#include <string>
#include <string_view>

class KeyDecoder {
 public:
  struct Options {
    int esc_wait_ms = 50;  // a lone ESC becomes Esc after this long without a further byte
    bool utf8 = false;     // input is UTF-8 and is turned into code page 850 bytes
    int erase = -1;        // the terminal's VERASE byte, also Backspace; -1 for none
  };

  // How long to wait for the rest of an escape sequence or UTF-8 character.
  static constexpr int kSequenceWaitMs = 500;

  explicit KeyDecoder(Options options) : options_(options) {}

  // Appends bytes that arrived from the terminal.
  void feed(std::string_view bytes) { pending_.append(bytes); }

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
  enum class Kind { Key, Drop, Incomplete };
  struct Step {
    Kind kind;
    int value;  // the key for Key, the bytes to consume for Key and Drop, the wait for Incomplete
    std::size_t length;
  };

  Step decode(std::string_view bytes) const;
  Step decode_csi(std::string_view bytes) const;
  Step decode_ss3(std::string_view bytes) const;
  Step decode_utf8(std::string_view bytes) const;

  Options options_;
  std::string pending_;
  bool closed_ = false;
};
