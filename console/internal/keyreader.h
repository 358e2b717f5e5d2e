// Keys from the terminal: bytes waited for, read as they arrive and decoded. The terminal's
// answers among them go to the queries (queries.h); what the keys mean is the console's.
#pragma once

#include <chrono>
#include <csignal>
#include <optional>

#include "console/internal/keydecoder.h"
#include "console/internal/queries.h"
#include "encoding/charset.h"

class KeyReader {
 public:
  // Reads from input, typed in the character set of charset, which must outlive the reader.
  KeyReader(int input, const Charset& charset);

  // The terminal is taken: its erase character (-1 for none) is Backspace too.
  void start(int erase);

  // The key the input decides now, without waiting: by the bytes alone, or, where only a silence
  // could decide, by the silence since the last byte, once whatever has arrived meanwhile is
  // read (time spent writing a frame to a slow terminal is no silence). Answers decoded on the
  // way go to queries, which say what is awaited. Nothing: wait.
  std::optional<int> decide(queries::Queries& queries);
  // Waits until a byte comes, the silence settles what the decoder holds or a question's bound is
  // over, with the signal mask during; then reads what came.
  void wait(const queries::Queries& queries, const sigset_t& during);

  // The byte the terminal sent for the last key (see KeyDecoder::sent_byte).
  int sent_byte() const { return decoder_.sent_byte(); }
  // How many pastes have begun, the one of a pasted key included.
  unsigned pastes() const { return decoder_.pastes(); }
  // Where the screen sits in the window, for mouse positions.
  void set_margins(int left, int top) { decoder_.set_margins(left, top); }
  // The bytes read and not decoded yet.
  std::string_view pending() const { return decoder_.pending(); }

 private:
  // Reads what has already arrived, without waiting; true when the decoder got something new.
  bool read_arrived();
  bool read_into_decoder();
  // The next key by the bytes and idle_ms, the answers on the way handed to queries.
  std::optional<int> next_key(int idle_ms, queries::Queries& queries);
  void tell(const queries::Queries& queries);

  int input_;
  const Charset& charset_;
  KeyDecoder decoder_;
  std::chrono::steady_clock::time_point last_byte_;
};
