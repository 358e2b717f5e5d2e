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

  // The terminal is taken: its erase character (-1 for none) is Backspace too.
  void start(int erase);

  // The next key. Before every wait the terminal is followed (terminal.follow) and writer's
  // frame goes out. A wait is over only when the input has been silent that long: what arrived
  // meanwhile is read before anything is settled. As the answers come, the terminal gets the
  // keyboard protocol's flag where it speaks it and mouse reports where SGR reports will come.
  // The terminal's interrupt, quit and suspend characters send their signals as the driver
  // would.
  int getkey(Writer& writer, Terminal& terminal);

  // How many pastes have begun, the one of a pasted key included.
  unsigned pastes() const { return decoder_.pastes(); }

  // Before the terminal is handed back or lent: an answer already read counts as come.
  void settle_answers(Terminal& terminal) const;

 private:
  class DeferredSignals;
  // Reads what has already arrived, without waiting; true when the decoder got something new.
  bool read_arrived();
  void wait_and_read(const DeferredSignals& deferred, Terminal& terminal);
  bool read_into_decoder();
  // What the decoder has learnt of the terminal, passed on to it.
  void follow_answers(Terminal& terminal);
  // The signal the terminal driver would send for the key just decoded, 0 for none.
  int driver_signal(const Terminal& terminal) const;
  void send_as_driver(int sig) const;

  int input_;
  const Charset& charset_;
  KeyDecoder decoder_;
  std::chrono::steady_clock::time_point last_byte_;
  bool mouse_decided_ = false;
};
