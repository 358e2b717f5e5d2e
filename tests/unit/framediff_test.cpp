#include "console/internal/framediff.h"

#include <gtest/gtest.h>
#include <vterm.h>

#include <random>
#include <string>

#include "console/internal/writer.h"

namespace {

using Source = ScreenModel::Source;

// A terminal to read frames back: libvterm, in UTF-8, with the cursor followed.
class Emulator {
 public:
  Emulator() : vt_(vterm_new(25, 80)) {
    vterm_set_utf8(vt_, 1);
    screen_ = vterm_obtain_screen(vt_);
    vterm_screen_reset(screen_, 1);
  }
  ~Emulator() { vterm_free(vt_); }
  Emulator(const Emulator&) = delete;
  Emulator& operator=(const Emulator&) = delete;

  void feed(const std::string& bytes) { vterm_input_write(vt_, bytes.data(), bytes.size()); }
  VTermScreenCell at(int col, int row) const {
    VTermScreenCell cell{};
    vterm_screen_get_cell(screen_, VTermPos{row - 1, col - 1}, &cell);
    return cell;
  }
  VTermPos cursor() const {
    VTermPos pos{};
    vterm_state_get_cursorpos(vterm_obtain_state(vt_), &pos);
    return pos;
  }

 private:
  VTerm* vt_;
  VTermScreen* screen_;
};

// Whether the emulator shows every cell as the model holds it: its character and, where that is
// no blank, its colours; the cursor where the design left it.
testing::AssertionResult shows_the_model(const Emulator& terminal, const ScreenModel& model) {
  for (int row = 1; row <= 25; ++row) {
    for (int col = 1; col <= 80; ++col) {
      const Cell& want = model.at(col, row);
      VTermScreenCell got = terminal.at(col, row);
      char32_t ch = got.chars[0] == 0 ? U' ' : static_cast<char32_t>(got.chars[0]);
      int bg = VTERM_COLOR_IS_DEFAULT_BG(&got.bg) ? 9 : got.bg.indexed.idx % 8;
      int fg = VTERM_COLOR_IS_DEFAULT_FG(&got.fg) ? 9 : got.fg.indexed.idx % 8;
      bool same = ch == want.ch && bg == static_cast<int>(want.pen.bg) - 30 &&
                  (want.ch == U' ' || (fg == static_cast<int>(want.pen.fg) - 30 &&
                                       (fg == 9 || (got.fg.indexed.idx >= 8) == want.pen.bright)));
      if (!same) {
        return testing::AssertionFailure() << "row " << row << " column " << col;
      }
    }
  }
  VTermPos cursor = terminal.cursor();
  if (cursor.row + 1 != model.cursor_row() || cursor.col + 1 != model.cursor_col()) {
    return testing::AssertionFailure()
           << "the cursor at " << cursor.row + 1 << ";" << cursor.col + 1;
  }
  return testing::AssertionSuccess();
}

// Random drawing of the design's kinds (clears, colours, positions, text, the picture's box
// lines), frame after frame: what the terminal shows is always the model, whatever was sent.
TEST(FrameDiff, EveryFrameLeavesTheTerminalShowingTheModel) {
  std::mt19937 random(41);
  const char* colours[] = {"\x1b[1;37;40m", "\x1b[1;33;44m", "\x1b[1;37;44m",
                           "\x1b[1;33;41m", "\x1b[1;36;40m", "\x1b[0m"};
  const char* texts[] = {"Meier", "   ", "\xCD\xCD\xBB", "x", "2:24/1.0", "               "};
  Writer writer(-1, "UTF-8");
  Emulator terminal;
  for (int frame = 0; frame < 300; ++frame) {
    std::string design;
    if (frame % 37 == 0) {
      design += "\x1b[1;37;40m\x1b[2J";
    }
    for (int step = 0; step < 6; ++step) {
      std::string text = texts[random() % 6];
      // The design never writes past a row's end: the terminal would scroll on the last row.
      auto room = static_cast<unsigned>(80 - text.size() + 1);
      design += colours[random() % 6];
      design += "\x1b[" + std::to_string(1 + random() % 25) + ";" +
                std::to_string(1 + random() % room) + "H";
      design += text;
    }
    writer.queue(design, Source::Design);
    if (frame % 53 == 52) {
      writer.forget();  // another program has had the terminal: what it shows now is its own
      terminal.feed("\x1b[0;32;45m\x1b[2Jthe link program's words");
      writer.queue("\x1b[1;37;40m\x1b[2J", Source::Design);  // the design's next full redraw
    }
    terminal.feed(writer.take_frame());
    ASSERT_TRUE(shows_the_model(terminal, writer.screen())) << "frame " << frame;
  }
}

// What is sent for the changes the operator makes most: only the cells that differ, a colour
// only where it changes, nothing for a change that changes nothing.
TEST(FrameDiff, OnlyWhatChangedGoesOut) {
  struct Case {
    std::string before;
    std::string after;
    std::string sent;
  };
  const Case cases[] = {
      {"\x1b[1;33;44m\x1b[5;39H   ", "\x1b[1;33;44m\x1b[5;39H   ", ""},
      {"\x1b[1;33;44m\x1b[5;39H   ", "\x1b[1;33;44m\x1b[5;39HZ  \x1b[5;40H", "\x1b[5;39HZ"},
      {"\x1b[1;33;44m\x1b[5;39HMdr", "\x1b[1;33;44m\x1b[5;39HM\x1b[1;37;44mdr",
       "\x1b[5;40H\x1b[37;97mdr"},
      {"\x1b[1;37;40m\x1b[9;1Habcdefgh", "\x1b[1;37;40m\x1b[9;1HaXcdeYgh", "\x1b[9;2HXcdeY"},
      {"\x1b[1;33;41m\x1b[6;7H" + std::string(67, 'x'),
       "\x1b[1;33;41m\x1b[6;7H" + std::string(67, ' '), "\x1b[6;7H\x1b[67X"},
  };
  for (const Case& c : cases) {
    Writer writer(-1, "UTF-8");
    writer.queue("\x1b[1;37;40m\x1b[2J" + c.before + "\x1b[1;1H", Source::Design);
    writer.take_frame();
    writer.queue(c.after + "\x1b[1;1H", Source::Design);
    std::string sent = writer.take_frame();
    std::string expected = c.sent.empty() ? "" : c.sent;
    // The frame ends with the cursor where the design left it, and the design's pen.
    EXPECT_EQ(sent.substr(0, expected.size()), expected) << testing::PrintToString(c.after);
    if (c.sent.empty()) {
      EXPECT_EQ(sent, "") << "nothing changed, nothing sent";
    }
  }
}

// After the link program the terminal's pen is the program's: the next colour is sent whole.
TEST(FrameDiff, AfterAnotherProgramTheColourIsSentWhatever) {
  Writer writer(-1, "UTF-8");
  writer.queue("\x1b[1;37;40m\x1b[2J\x1b[1;33;40m\x1b[10;36H ", Source::Design);
  writer.take_frame();
  writer.forget();
  writer.queue("\x1b[1;33;40m\x1b[10;36HX", Source::Design);
  std::string sent = writer.take_frame();
  EXPECT_EQ(sent.rfind("\x1b[10;36H\x1b[0;1;33;93;40mX", 0), 0U) << testing::PrintToString(sent);
  EXPECT_EQ(sent.find("\x1b[2J"), std::string::npos) << "what the design does not draw stays";
}

}  // namespace
