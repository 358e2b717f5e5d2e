// Fuzz target: bytes arriving in pieces with time passing between them. Every key the decoder
// gives must be a code getkey() can return, and it must never stall with bytes it could settle.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string_view>

#include "console/internal/keydecoder.h"
#include "console/keys.h"

namespace {

bool valid_key(int code) {
  if (key::is_mouse(code)) {
    key::Mouse event = key::mouse_event(code);
    return event.col >= 1 && event.row >= 1 && key::mouse(event) == code;
  }
  if (key::is_pasted(code)) {
    code = key::unpasted(code);
    return (code >= 0x20 && code < 0x7F) || (code >= -128 && code < 0);
  }
  return (code >= -128 && code <= 127 && code != 0) || (code >= 0xFE80 && code <= 0xFF7F);
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  if (size < 2) {
    return 0;
  }
  // The locale's set: code page 850 itself, UTF-8, a single-byte set with C1 controls, or a
  // multibyte one.
  static const Charset kSets[] = {Charset("UTF-8"), Charset("ISO-8859-1"), Charset("GB18030")};
  const Charset* charset = (data[1] & 3) == 0 ? nullptr : &kSets[(data[1] & 3) - 1];
  KeyDecoder decoder({data[0] % 100, (data[1] & 4) != 0 ? 0x17 : -1, charset});
  // What the queries say is awaited (answers, strings among them, a cursor position) and
  // whether the keyboard protocol is spoken, until the pieces are over.
  decoder.tell(
      {{(data[1] & 8) != 0, (data[1] & 16) != 0, (data[1] & 32) != 0}, (data[1] & 64) != 0});
  std::size_t at = 2;
  while (at + 2 <= size) {
    // Each piece: a length byte, an elapsed time byte, then the bytes.
    std::size_t length = data[at] % 8;
    int elapsed = data[at + 1] * 4;
    at += 2;
    std::size_t end = at + length < size ? at + length : size;
    decoder.feed(std::string_view(reinterpret_cast<const char*>(data + at), end - at));
    at = end;
    while (auto code = decoder.next(elapsed)) {
      if (!valid_key(*code) || decoder.sent_byte() < -1 || decoder.sent_byte() > 0xFF) {
        std::abort();
      }
    }
  }
  // Waiting long enough, the answers given up, settles everything.
  decoder.tell({});
  while (auto code = decoder.next(100000)) {
    if (!valid_key(*code)) {
      std::abort();
    }
  }
  if (decoder.wait_ms() != -1) {
    std::abort();
  }
  decoder.close();
  for (int i = 0; i < 3; ++i) {
    if (decoder.next(0) != 0x1B) {
      std::abort();
    }
  }
  return 0;
}
