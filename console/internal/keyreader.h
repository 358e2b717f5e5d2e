// Keys from the terminal: bytes waited for, read as they arrive and decoded. What the keys and
// answers mean for the terminal is the console's to act on (console.cpp).
#pragma once

#include <chrono>
#include <csignal>
#include <optional>

#include "console/internal/answers.h"
#include "console/internal/keydecoder.h"
#include "encoding/charset.h"

class KeyReader {
 public:
  // Reads from input, typed in the character set of charset, which must outlive the reader.
  KeyReader(int input, const Charset& charset);

  // The terminal is taken: its erase character (-1 for none) is Backspace too.
  void start(int erase);

  // The key the input decides now, without waiting: by the bytes alone, or, where only a silence
  // could decide, by the silence since the last byte, once whatever has arrived meanwhile is
  // read (time spent writing a frame to a slow terminal is no silence). answers_outstanding: the
  // start-up query's last answer is still awaited, as the terminal holds it. Nothing: wait.
  std::optional<int> decide(bool answers_outstanding);
  // Waits until a byte comes or the silence settles what the decoder holds, with the signal mask
  // during; then reads what came. answers_wait_ms: how much longer the start-up query's answers
  // are awaited (the wait ends then too), -1 when they are not.
  void wait(int answers_wait_ms, const sigset_t& during);

  // The byte the terminal sent for the last key (see KeyDecoder::sent_byte).
  int sent_byte() const { return decoder_.sent_byte(); }
  // What the answers read so far have said.
  const answers::Learnt& answers() const { return decoder_.answers(); }
  // How many pastes have begun, the one of a pasted key included.
  unsigned pastes() const { return decoder_.pastes(); }
  // Where the screen sits in the window, for mouse positions.
  void set_margins(int left, int top) { decoder_.set_margins(left, top); }
  // The last answer is among the bytes read and not decoded yet.
  bool holds_last_answer() const;

 private:
  // Reads what has already arrived, without waiting; true when the decoder got something new.
  bool read_arrived();
  bool read_into_decoder();

  int input_;
  const Charset& charset_;
  KeyDecoder decoder_;
  std::chrono::steady_clock::time_point last_byte_;
};
