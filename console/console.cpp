#include "console/console.h"

#include <langinfo.h>
#include <linux/kd.h>
#include <sys/ioctl.h>
#include <unistd.h>

#include <cstdlib>
#include <cstring>
#include <optional>

#include "console/internal/keyreader.h"
#include "console/internal/launch.h"
#include "console/internal/screenmodel.h"
#include "console/internal/sequences.h"
#include "console/internal/signals.h"
#include "console/internal/terminal.h"
#include "console/internal/writer.h"

namespace {

const char* locale_codeset() {
  const char* codeset = nl_langinfo(CODESET);
  return codeset != nullptr ? codeset : "ANSI_X3.4-1968";
}

// The Linux virtual console in its UTF-8 mode (the kernel's default, told by its keyboard mode)
// shows the DEC line set's letters, not its lines: it is written UTF-8, whatever the locale.
bool linux_console_in_utf8(int fd) {
  int mode = 0;
  return ioctl(fd, KDGKBMODE, &mode) == 0 && mode == K_UNICODE;
}

bool term_is_linux() {
  const char* term = std::getenv("TERM");
  return term != nullptr && std::strcmp(term, "linux") == 0;
}

// How the console's bytes are written: in the locale's set, or UTF-8 on a console in its UTF-8
// mode; and where the set lacks box drawing, the DEC line set, except for a Linux console
// reached through a pseudo terminal (ssh from it), which may be in its UTF-8 mode too: the
// ASCII stand-ins there.
std::string output_codeset(int fd, std::string_view locale) {
  return linux_console_in_utf8(fd) ? std::string("UTF-8") : std::string(locale);
}

Charset::Lines output_lines(std::string_view codeset) {
  return term_is_linux() && codeset != "UTF-8" ? Charset::Lines::NoDec : Charset::Lines::Any;
}

// clrscr's bytes: white on black, then the whole display erased.
std::string clear_screen() {
  return seq::color(Colour::White, Colour::Black) + std::string(seq::kEraseDisplay);
}

}  // namespace

// The writer, the terminal's state, and the key reader; between keys the terminal is followed
// and the writer's frames go out.
struct Console::Parts {
  Parts(int input, int output, std::string_view codeset)
      : writer(output, codeset, output_lines(codeset)),
        terminal(input, output),
        keys(input, writer.charset()) {}

  // Out in one write: what the terminal carries ahead (modes, questions), then the frame. Paced
  // (between keys), a frame that changed a cell is followed by a status report, and while the
  // terminal has not answered the last one (or its size is still asked) the frame waits; the
  // next sends the difference to the newest state. Before a loan or the last words it always
  // goes; before a loan with the pen left as the design left it, for the program that writes
  // next.
  enum class Pace { Paced, Now };
  void flush(Pace pace, bool with_pen = false) {
    if (terminal.taken()) {
      terminal.follow(writer);  // the first frame goes where it belongs, drawn once
    }
    bool paced = pace == Pace::Paced && terminal.phase() == kTaken;
    bool held = paced && terminal.frame_held();
    writer.carry(terminal.take_ahead());
    if (held) {
      writer.flush_carried();
    } else {
      std::string_view report = paced ? terminal.frame_report() : std::string_view();
      if (std::size_t frame = writer.flush(report, with_pen); frame > 0 && !report.empty()) {
        terminal.frame_sent(frame);
      }
    }
    terminal.questions_sent();
  }

  // What the answers so far make due: the modes, and how blanks may be erased.
  void follow_answers() {
    terminal.follow_answers();
    if (!terminal.queries().learnt().erase_keeps_colour()) {
      writer.set_erase_keeps_colour(false);
    }
  }

  // Before the terminal is handed back or lent: answers already read count as come.
  void settle_answers() { terminal.queries().read_ahead(keys.pending()); }

  Writer writer;
  Terminal terminal;
  KeyReader keys;
  unsigned key_paste = 0;       // the paste the last key came from, 0 for a typed key
  unsigned rang_for_paste = 0;  // the last paste a refusal rang the bell for
};

Console::Console()
    : Console(STDIN_FILENO, STDOUT_FILENO, output_codeset(STDOUT_FILENO, locale_codeset())) {}

Console::Console(int input, int output, std::string_view codeset)
    : parts_(std::make_unique<Parts>(input, output, codeset)) {}

Console::~Console() = default;

bool Console::set_input_mode(MouseReports mouse, Placement placement) {
  // GNU screen somewhere on the way (it tells its programs so, tmux inside it included) holds a
  // lone Esc while the mouse is reported, and may erase in its own background.
  bool screen_on_the_way = std::getenv("STY") != nullptr;
  if (!parts_->terminal.take(mouse == MouseReports::On && !screen_on_the_way)) {
    return false;
  }
  parts_->writer.set_placement(placement);
  if (screen_on_the_way) {
    parts_->writer.set_erase_keeps_colour(false);
  }
  parts_->keys.start(parts_->terminal.erase_character());
  return true;
}

// The one key loop. Before every look at the input the terminal is followed (a stop, a window
// change) and the frame goes out; the answers teach the terminal what to switch on; the
// interrupt, quit and suspend characters send their signals as the driver would.
int Console::getkey() {
  Parts& parts = *parts_;
  HeldSignals held;  // a stop waits in the held set until the next wait for input
  for (;;) {
    parts.terminal.follow(parts.writer);
    if (parts.terminal.take_stop_refused()) {
      return key::kStopRefused;
    }
    parts.keys.set_margins(parts.writer.margins().left, parts.writer.margins().top);
    parts.terminal.queries().expire(queries::now_ms());
    if (parts.terminal.phase() != kTaken) {
      parts.flush(Parts::Pace::Now);  // no frames out of key mode: what each key drew goes at once
    }
    // Keys already waiting are applied before a frame goes out: a backlog draws once.
    std::optional<int> code = parts.keys.decide(parts.terminal.queries());
    parts.follow_answers();
    if (!code) {
      parts.flush(Parts::Pace::Paced);
      parts.keys.wait(parts.terminal.queries(), held.outside());
    } else if (int sig = parts.terminal.driver_signal(parts.keys.sent_byte()); sig != 0) {
      parts.flush(Parts::Pace::Now);  // what the keys before it drew shows when the signal acts
      parts.terminal.send_as_driver(sig);
    } else if (parts.writer.too_small() && *code != key::kEsc) {
      // The notice stands: nothing a key could act on is shown (F10 would run the link program
      // for a node nobody sees), and nothing a click could land on. Only Esc ends.
      if (!key::is_mouse(*code)) {
        parts.key_paste = key::is_pasted(*code) ? parts.keys.pastes() : 0;
        beep();
      }
    } else {
      parts.key_paste = key::is_pasted(*code) ? parts.keys.pastes() : 0;
      return *code;
    }
  }
}

void Console::setcolor(Colour fg, Colour bg) { draw(seq::color(fg, bg)); }

void Console::resetcolor() { draw(seq::kResetAttributes); }

void Console::gotoxy(int x, int y) { draw(seq::cursor(x, y)); }

void Console::clrscr() { draw(clear_screen()); }

// A paste's refused characters ring once for the paste, not once each.
void Console::beep() {
  if (parts_->key_paste != 0) {
    if (parts_->rang_for_paste == parts_->key_paste) {
      return;
    }
    parts_->rang_for_paste = parts_->key_paste;
  }
  parts_->writer.bell();
}

void Console::draw(std::string_view bytes) {
  parts_->writer.queue(bytes, ScreenModel::Source::Design);
}

void Console::draw_text(std::string_view text) {
  parts_->writer.queue(text, ScreenModel::Source::Text);
}

void Console::flush() { parts_->flush(Parts::Pace::Paced); }

Mark Console::mark() const {
  const ScreenModel& screen = parts_->writer.screen();
  return {screen.pen(), screen.cursor_col(), screen.cursor_row()};
}

void Console::restore(const Mark& mark) { parts_->writer.place(mark.pen, mark.col, mark.row); }

const Cell& Console::cell(int col, int row) const { return parts_->writer.screen().at(col, row); }

void Console::put_cell(int col, int row, const Cell& cell) {
  parts_->writer.put_cell(col, row, cell);
}

void Console::set_colours(Colours colours) { parts_->writer.set_colours(colours); }

RunOutcome Console::run(const std::string& program, const std::vector<std::string>& args,
                        const std::function<void(const RunOutcome&)>& record) {
  parts_->flush(Parts::Pace::Now, true);
  parts_->settle_answers();
  Terminal::Loan loan = parts_->terminal.lend();
  RunOutcome outcome = run_program(program, args, loan, record);
  parts_->writer.forget();  // the program's output stands, in whatever colour it left
  return outcome;
}

void Console::hand_back() {
  parts_->flush(Parts::Pace::Now);
  parts_->settle_answers();
  parts_->terminal.hand_back();
  parts_->writer.pass_through();
}
