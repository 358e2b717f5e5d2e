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

  // The terminal is taken: its erase character (-1 for none) is Backspace too, and the answers
  // to its query are on their way.
  void start(int erase);

  // The next key. Before every wait the terminal is followed (terminal.follow) and writer's
  // frame goes out. As the answers come, the terminal gets the keyboard protocol's flag where
  // it speaks it and mouse reports where SGR reports will come.
  int getkey(Writer& writer, Terminal& terminal);

  // How many pastes have begun, the one of a pasted key included.
  unsigned pastes() const { return decoder_.pastes(); }

  // Before the terminal is handed back or lent: an answer already read counts as come.
  void settle_answers(Terminal& terminal) const;

 private:
  class DeferredSignals;
  void read_input(const DeferredSignals& deferred, const Terminal& terminal);
  // What the decoder has learnt of the terminal, passed on to it.
  void follow_answers(Terminal& terminal);
  // The signal the terminal driver would raise for code, 0 for none.
  int driver_signal(int code, const Terminal& terminal) const;

  int input_;
  const Charset& charset_;
  KeyDecoder decoder_;
  std::chrono::steady_clock::time_point last_byte_;
  bool mouse_decided_ = false;
};
