// A console over a pipe and a socket pair: the keys of a script go in at once (then the input
// ends, which reads as Esc), and each write of the screen comes out as one message, so the
// bytes of every key can be told apart.
#pragma once

#include <string>
#include <string_view>
#include <vector>

#include "console/console.h"

class ScriptedConsole {
  // The descriptors, opened before the console that uses them.
  struct Ends {
    explicit Ends(std::string_view keys);
    int keys = -1;        // the reading end of the keys' pipe
    int screen_out = -1;  // the console's end of the screen's socket pair
    int screen_in = -1;   // the test's end
  };
  Ends ends_;

 public:
  // The console streams the design's bytes as they come, as a handed-back console does: each
  // key's bytes are what the design draws for it, not how a frame would encode the change.
  explicit ScriptedConsole(std::string_view keys = "")
      : ends_(keys), console(ends_.keys, ends_.screen_out, "IBM850") {
    console.hand_back();
    writes();  // the empty screen it found
  }
  ~ScriptedConsole();
  ScriptedConsole(const ScriptedConsole&) = delete;
  ScriptedConsole& operator=(const ScriptedConsole&) = delete;

  // Writes out what is queued, then gives every write since the last call, one per message.
  std::vector<std::string> writes();
  // All of them as one string.
  std::string bytes();

  Console console;
};

// Compares writes, one per key read, with the bytes the design lists for each step (the first
// before the first key, then one per key). A step that writes nothing has no message.
void expect_steps(const std::vector<std::string>& writes, const std::vector<std::string>& steps);
