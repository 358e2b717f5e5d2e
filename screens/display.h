// What the screens draw on and remember of their own drawing: the console, the main screen's
// picture as cells (built once, at start-up), and the notice line about the link program.
#pragma once

#include <functional>
#include <string_view>

#include "console/console.h"

class Display {
 public:
  // picture: the screen file's bytes, as drawn behind every mode.
  Display(Console& console, std::string_view picture) : console(console), picture(picture) {}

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
  const Picture picture;

 private:
  bool notice_shown_ = false;
};
