#include "console/output.h"

#include <unistd.h>

#include <cerrno>

#include "console/cp850.h"
#include "console/sequences.h"

namespace {

bool utf8_out = false;
std::string pending;
std::string since_clear;

void append_byte(unsigned char byte) {
  if (utf8_out) {
    cp850::append_utf8(pending, cp850::to_unicode(byte));
  } else {
    pending.push_back(static_cast<char>(byte));
  }
}

bool is_control(unsigned char byte) { return byte < 0x20 || byte == 0x7F; }

}  // namespace

void out_set_utf8(bool on) { utf8_out = on; }

void out_raw(std::string_view bytes) {
  std::size_t start = pending.size();
  for (char c : bytes) {
    append_byte(static_cast<unsigned char>(c));
  }
  since_clear.append(pending, start, std::string::npos);
}

void out_text(std::string_view text) {
  std::size_t start = pending.size();
  for (char c : text) {
    auto byte = static_cast<unsigned char>(c);
    if (!is_control(byte)) {
      append_byte(byte);
    } else if (utf8_out) {
      cp850::append_utf8(pending, cp850::control_glyph(byte));
    } else {
      pending.push_back('?');
    }
  }
  since_clear.append(pending, start, std::string::npos);
}

void out_flush() {
  std::size_t done = 0;
  while (done < pending.size()) {
    ssize_t n = write(STDOUT_FILENO, pending.data() + done, pending.size() - done);
    if (n < 0 && errno == EINTR) {
      continue;
    }
    if (n <= 0) {
      break;  // the terminal is gone; nobody is left to read it
    }
    done += static_cast<std::size_t>(n);
  }
  pending.clear();
}

const std::string& out_pending() { return pending; }

void out_discard() {
  pending.clear();
  since_clear.clear();
}

const std::string& out_since_clear() { return since_clear; }

void setcolor(int fg, int bg) { out_raw(seq::color(fg, bg)); }

void gotoxy(int x, int y) { out_raw(seq::cursor(x, y)); }

void clrscr() {
  since_clear.clear();
  setcolor(37, 30);
  out_raw(seq::kEraseDisplay);
}

// The bell is not kept for the replay: a continued program should not ring again.
void beep() { pending.append(seq::kBell); }
