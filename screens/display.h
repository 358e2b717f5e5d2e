// What the screens draw on and remember of their own drawing: the console, the one cell of the
// main screen's picture that a field draws over, and the notice line about the link program.
#pragma once

#include <functional>
#include <optional>
#include <string_view>

#include "console/console.h"

class Display {
 public:
  explicit Display(Console& console) : console(console) {}

  // What a handler does with pasted text: the node fields type it, key by key; everything else
  // drops it.
  enum class Paste { Typed, Dropped };

  // What a handler makes of a mouse event where it happened: the key it stands for there, 0
  // to drop it, or the event's own code for a handler that acts on it itself.
  using MouseMap = std::function<int(const key::Mouse& event)>;

  // The next key; a notice on the screen is blanked once the key is there. Every handler
  // reads its keys here. Dropped pastes and mouse events are as if they never came.
  int getkey(Paste paste = Paste::Dropped, const MouseMap& mouse = {});

  // Shows text (code page 850, at most 76 characters) in the notice row, the one row inside
  // the picture's frame that it leaves empty; it stays until the next key.
  void show_notice(std::string_view text);

  Console& console;
  // Work that waits until the first screen is out: done once, when the first key is asked
  // for, after everything drawn so far has been written.
  std::function<void()> before_first_key;
  // The picture's cell just past the name field, as the picture draws it (known once the
  // picture has been drawn): a name of all 37 bytes covers it, and blanking the field gives
  // it back.
  std::optional<Cell> picture_past_name;

 private:
  bool notice_shown_ = false;
};
