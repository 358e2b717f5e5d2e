// Keys from the terminal: between keys the terminal is followed and the writer's frame goes
// out; then bytes are waited for, read as they arrive and handed to the decoder.
#pragma once

#include <chrono>

#include "console/internal/keydecoder.h"
#include "console/internal/terminal.h"
#include "console/internal/writer.h"
#include "encoding/charset.h"

class KeyReader {
 public:
  // Reads from input, typed in the character set of charset, which must outlive the reader.
  KeyReader(int input, const Charset& charset);

  // The terminal's erase character (-1 for none) is Backspace too.
  void take_erase_character(int erase);

  // The next key. Before every wait the terminal is followed (terminal.follow) and writer's
  // frame goes out; a terminal that says it speaks the keyboard protocol gets its flag.
  int getkey(Writer& writer, Terminal& terminal);

 private:
  class DeferredSignals;
  void read_input(const DeferredSignals& deferred);
  // The signal the terminal driver would raise for code, 0 for none.
  int driver_signal(int code, const Terminal& terminal) const;

  int input_;
  const Charset& charset_;
  KeyDecoder decoder_;
  std::chrono::steady_clock::time_point last_byte_;
};
