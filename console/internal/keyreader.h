// Keys from the terminal: bytes read as they arrive and handed to the decoder; between keys the
// terminal is followed (key mode again after a stop, the window's size after a change) and the
// writer's frame goes out.
#pragma once

#include <chrono>
#include <string>

#include "console/internal/keydecoder.h"
#include "console/internal/writer.h"
#include "encoding/charset.h"

class KeyReader {
 public:
  // Reads from input, typed in the character set of charset; the terminal's modes are asked
  // for on output.
  KeyReader(int input, int output, const Charset& charset);

  // False, touching nothing, when input is no terminal. Otherwise saves its attributes for the
  // signal handlers and the exit hook, installs the handlers, switches to key mode and asks
  // for the terminal's modes (mouse reports only when mouse is true) and whether it speaks the
  // keyboard protocol; the terminal's erase character becomes Backspace too.
  bool set_input_mode(const Charset& charset, bool mouse);

  // The next key. Before every wait, writer's frame goes out, or, while the window is too
  // small, the notice that says so.
  int getkey(Writer& writer);

  int input() const { return input_; }

 private:
  class DeferredSignals;
  void follow_terminal(Writer& writer);
  void read_input(const DeferredSignals& deferred);
  // The signal the terminal driver would raise for code, 0 for none.
  int driver_signal(int code) const;

  int input_;
  int output_;
  KeyDecoder decoder_;
  std::chrono::steady_clock::time_point last_byte_;
  bool window_checked_ = false;
  std::string too_small_;  // the notice shown instead of the screen, empty while it fits
};
