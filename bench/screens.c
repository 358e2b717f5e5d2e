// korvent's bytes per change of the screen beside ncurses drawing the same screens, and korvent
// at the far end of a slow line. Run by bench/run.sh; timings and byte counts live here, never in
// the tests.
//
//   screens bytes KORVENT DAVRO   each change of a session: korvent's bytes, then the same screens
//                                 (read cell by cell through libvterm) drawn with ncurses for
//                                 TERM=xterm-256color, its bytes counted the same way
//   screens line KORVENT DAVRO    a held key through a terminal that takes 960 bytes a second,
//                                 and 10,000 presses arriving at once
//
// Both print rows of the benchmark's table.
#define _GNU_SOURCE
#include <curses.h>
#include <errno.h>
#include <fcntl.h>
#include <locale.h>
#include <poll.h>
#include <pty.h>
#include <signal.h>
#include <stdint.h>
#include <stdio.h>
#include <stdlib.h>
#include <string.h>
#include <sys/ioctl.h>
#include <sys/wait.h>
#include <time.h>
#include <unistd.h>
#include <vterm.h>

enum { kMaxRows = 30, kMaxCols = 100, kMaxSteps = 32 };

static double now_s(void) {
  struct timespec t;
  clock_gettime(CLOCK_MONOTONIC, &t);
  return (double)t.tv_sec + (double)t.tv_nsec / 1e9;
}

// The terminal korvent runs in: a pseudo terminal read into libvterm, answering korvent's
// questions as xterm does, and at most `rate` bytes a second (0: as fast as they come).
struct Terminal {
  int fd;
  pid_t pid;
  VTerm* vt;
  VTermScreen* screen;
  int rows, cols;
  long bytes;  // read so far
  int bells;
  double rate;
  double line_free_at;  // when the line has carried what was read: no credit while it idles
  char tail[16];        // the end of the last read, where a question may have been cut
  size_t tail_len;
  char cut[4];  // the start of a character whose rest is still to come
  size_t cut_len;
};

static int on_bell(void* user) {
  ++((struct Terminal*)user)->bells;
  return 1;
}

static void answer(struct Terminal* t, const char* bytes) {
  if (write(t->fd, bytes, strlen(bytes)) < 0) {
    perror("write");
  }
}

// Answers the questions among what was read, in their order, as xterm would.
static void answer_questions(struct Terminal* t, const char* data, size_t size) {
  char seen[sizeof t->tail + 4096];
  size_t n = t->tail_len;
  memcpy(seen, t->tail, n);
  memcpy(seen + n, data, size);
  n += size;
  size_t fresh = t->tail_len;  // a question must end past this
  for (size_t i = 0; i < n; ++i) {
    if (seen[i] != '\x1b') {
      continue;
    }
    static const struct {
      const char* question;
      const char* reply;
    } kReplies[] = {
        {"\x1b[>c", "\x1b[>41;379;0c"},
        {"\x1b[?1006$p", "\x1b[?1006;2$y"},
        {"\x1b[5n", "\x1b[0n"},
        {"\x1b[c", "\x1b[?62;22c"},
    };
    for (size_t q = 0; q < sizeof kReplies / sizeof kReplies[0]; ++q) {
      size_t len = strlen(kReplies[q].question);
      if (i + len <= n && i + len > fresh && memcmp(seen + i, kReplies[q].question, len) == 0) {
        answer(t, kReplies[q].reply);
      }
    }
    if (i + 4 <= n && i + 4 > fresh && memcmp(seen + i, "\x1b[6n", 4) == 0) {
      VTermPos pos;
      vterm_state_get_cursorpos(vterm_obtain_state(t->vt), &pos);
      char reply[32];
      snprintf(reply, sizeof reply, "\x1b[%d;%dR", pos.row + 1, pos.col + 1);
      answer(t, reply);
    }
  }
  t->tail_len = n < sizeof t->tail ? n : sizeof t->tail;
  memcpy(t->tail, seen + n - t->tail_len, t->tail_len);
}

static void start(struct Terminal* t, const char* korvent, const char* davro, int rows, int cols) {
  memset(t, 0, sizeof *t);
  struct winsize size = {(unsigned short)rows, (unsigned short)cols, 0, 0};
  t->pid = forkpty(&t->fd, NULL, NULL, &size);
  if (t->pid == 0) {
    char davro_env[4096];
    snprintf(davro_env, sizeof davro_env, "DAVRO=%s", davro);
    char* env[] = {"PATH=/usr/bin:/bin",
                   "TERM=xterm-256color",
                   "LC_ALL=C.UTF-8",
                   "ESCDELAY=50",
                   davro_env,
                   NULL};
    execle(korvent, korvent, "--no-log", (char*)NULL, env);
    _exit(127);
  }
  t->rows = rows;
  t->cols = cols;
  t->vt = vterm_new(rows, cols);
  vterm_set_utf8(t->vt, 1);
  t->screen = vterm_obtain_screen(t->vt);
  static VTermScreenCallbacks callbacks = {.bell = on_bell};
  vterm_screen_set_callbacks(t->screen, &callbacks, t);
  vterm_screen_reset(t->screen, 1);
  fcntl(t->fd, F_SETFL, fcntl(t->fd, F_GETFL) | O_NONBLOCK);
}

// libvterm takes a character cut between two writes for two bad ones, where a terminal waits
// for the rest: it gets whole characters only.
static void feed_whole_characters(struct Terminal* t, const char* data, size_t size) {
  char whole[sizeof t->cut + 4096];
  memcpy(whole, t->cut, t->cut_len);
  memcpy(whole + t->cut_len, data, size);
  size_t n = t->cut_len + size;
  size_t start = n;  // of the last character, if it is cut
  for (size_t back = 1; back <= 3 && back <= n; ++back) {
    unsigned char c = (unsigned char)whole[n - back];
    if ((c & 0xC0) != 0x80) {
      size_t need = c >= 0xF0 ? 4 : c >= 0xE0 ? 3 : c >= 0xC0 ? 2 : 1;
      start = need > back ? n - back : n;
      break;
    }
  }
  vterm_input_write(t->vt, whole, start);
  t->cut_len = n - start;
  memcpy(t->cut, whole + start, t->cut_len);
}

// Reads what has come (within the rate), waiting at most ms for it; false once nothing came.
static int pump(struct Terminal* t, int ms) {
  size_t room = 4096;
  if (t->rate > 0) {
    if (now_s() < t->line_free_at) {
      struct timespec pause = {0, 1000000};
      nanosleep(&pause, NULL);
      return 1;
    }
    room = 16;  // a sixtieth of a second of the line
  }
  struct pollfd in = {t->fd, POLLIN, 0};
  if (poll(&in, 1, ms) <= 0) {
    return 0;
  }
  char data[4096];
  ssize_t n = read(t->fd, data, room);
  if (n <= 0) {
    return 0;
  }
  t->bytes += n;
  if (t->rate > 0) {
    double from = now_s() > t->line_free_at ? now_s() : t->line_free_at;
    t->line_free_at = from + (double)n / t->rate;
  }
  feed_whole_characters(t, data, (size_t)n);
  answer_questions(t, data, (size_t)n);
  return 1;
}

// Reads until korvent has been silent for quiet_ms.
static void settle(struct Terminal* t, int quiet_ms) {
  while (pump(t, quiet_ms)) {
  }
}

static void send_keys(struct Terminal* t, const char* keys, size_t size) {
  while (size > 0) {
    ssize_t n = write(t->fd, keys, size);
    if (n > 0) {
      keys += n;
      size -= (size_t)n;
    } else if (errno == EAGAIN) {
      pump(t, 1);  // korvent writes while it reads: take its output meanwhile
    } else {
      return;
    }
  }
}

static void resize(struct Terminal* t, int rows, int cols) {
  t->rows = rows;
  t->cols = cols;
  vterm_set_size(t->vt, rows, cols);
  struct winsize size = {(unsigned short)rows, (unsigned short)cols, 0, 0};
  ioctl(t->fd, TIOCSWINSZ, &size);
}

static void stop(struct Terminal* t) {
  kill(t->pid, SIGKILL);
  waitpid(t->pid, NULL, 0);
  close(t->fd);
  vterm_free(t->vt);
}

// What the window shows after one change: every cell and the cursor, and the bells it rang.
struct Cell {
  wchar_t ch;
  short fg, bg;  // palette index, -1 the terminal's own
  unsigned char bold, reverse;
};
struct Screen {
  int rows, cols;
  struct Cell cells[kMaxRows][kMaxCols];
  int cursor_row, cursor_col;
  int bells;
};

static short colour_index(const VTermColor* c, int fg) {
  if (fg ? VTERM_COLOR_IS_DEFAULT_FG(c) : VTERM_COLOR_IS_DEFAULT_BG(c)) {
    return -1;
  }
  return VTERM_COLOR_IS_INDEXED(c) ? c->indexed.idx : -1;
}

static void capture(struct Terminal* t, struct Screen* s, int bells_before) {
  s->rows = t->rows;
  s->cols = t->cols;
  for (int r = 0; r < t->rows; ++r) {
    for (int c = 0; c < t->cols; ++c) {
      VTermScreenCell cell;
      vterm_screen_get_cell(t->screen, (VTermPos){r, c}, &cell);
      struct Cell* out = &s->cells[r][c];
      out->ch = cell.chars[0] != 0 ? (wchar_t)cell.chars[0] : L' ';
      out->fg = colour_index(&cell.fg, 1);
      out->bg = colour_index(&cell.bg, 0);
      out->bold = cell.attrs.bold;
      out->reverse = cell.attrs.reverse;
    }
  }
  VTermPos pos;
  vterm_state_get_cursorpos(vterm_obtain_state(t->vt), &pos);
  s->cursor_row = pos.row;
  s->cursor_col = pos.col;
  s->bells = t->bells - bells_before;
}

// One change of the session: its name, the keys (NULL: a resize to rows x cols).
struct Step {
  const char* change;
  const char* keys;
  int rows, cols;
};

static const struct Step kSession[] = {
    {"first frame", "", 0, 0},
    {"z in the name field", "z", 0, 0},
    {"Backspace", "\x7f", 0, 0},
    {"Right", "\x1b[C", 0, 0},
    {"F1, the help opens", "\x1bOP", 0, 0},
    {"PgDn", "\x1b[6~", 0, 0},
    {"End", "\x1b[F", 0, 0},
    {"End at the end of the help (nothing changes)", "\x1b[F", 0, 0},
    {"x in the help (nothing changes)", "x", 0, 0},
    {"Home", "\x1b[H", 0, 0},
    {"Up at its top (nothing changes)", "\x1b[A", 0, 0},
    {"Esc, the help closes", "\x1b", 0, 0},
    {"Enter, to the menu", "\r", 0, 0},
    {"F1 from the menu", "\x1bOP", 0, 0},
    {"Esc, back to the menu", "\x1b", 0, 0},
    {"a resize to 100x30", NULL, 30, 100},
    {"and back to 80x25", NULL, 25, 80},
};
enum { kSessionSteps = sizeof kSession / sizeof kSession[0] };

// ncurses draws the screens, each followed by one refresh; the bytes of each refresh.
static void ncurses_bytes(struct Screen* screens, int count, long* bytes) {
  FILE* out = tmpfile();
  FILE* in = fopen("/dev/null", "r");
  SCREEN* term = newterm("xterm-256color", out, in);
  set_term(term);
  start_color();
  use_default_colors();
  short pairs[18][18];  // by fg + 1, bg + 1 over the sixteen colours and the default
  memset(pairs, 0, sizeof pairs);
  short next_pair = 1;
  long before = 0;
  for (int i = 0; i < count; ++i) {
    struct Screen* s = &screens[i];
    if (s->rows != LINES || s->cols != COLS) {
      resizeterm(s->rows, s->cols);
    }
    for (int r = 0; r < s->rows; ++r) {
      for (int c = 0; c < s->cols; ++c) {
        struct Cell* cell = &s->cells[r][c];
        short* pair = &pairs[cell->fg + 1][cell->bg + 1];
        if (*pair == 0) {
          init_pair(next_pair, cell->fg, cell->bg);
          *pair = next_pair++;
        }
        attr_t attrs = (cell->bold ? A_BOLD : 0) | (cell->reverse ? A_REVERSE : 0);
        wchar_t text[2] = {cell->ch, 0};
        cchar_t cc;
        setcchar(&cc, text, attrs, *pair, NULL);
        mvadd_wch(r, c, &cc);
      }
    }
    move(s->cursor_row, s->cursor_col);
    for (int b = 0; b < s->bells; ++b) {
      beep();
    }
    refresh();
    fflush(out);
    long after = ftell(out);
    bytes[i] = after - before;
    before = after;
  }
  endwin();
  delscreen(term);
  fclose(out);
  fclose(in);
}

static int bytes_beside_ncurses(const char* korvent, const char* davro) {
  static struct Screen screens[kSessionSteps];
  long korvent_bytes[kSessionSteps];
  long ncurses[kSessionSteps];
  struct Terminal t;
  start(&t, korvent, davro, 25, 80);
  for (int i = 0; i < kSessionSteps; ++i) {
    long bytes_before = t.bytes;
    int bells_before = t.bells;
    if (kSession[i].keys == NULL) {
      resize(&t, kSession[i].rows, kSession[i].cols);
    } else {
      send_keys(&t, kSession[i].keys, strlen(kSession[i].keys));
    }
    settle(&t, i == 0 ? 500 : 250);
    korvent_bytes[i] = t.bytes - bytes_before;
    capture(&t, &screens[i], bells_before);
  }
  stop(&t);
  ncurses_bytes(screens, kSessionSteps, ncurses);
  long k_total = 0;
  long n_total = 0;
  for (int i = 0; i < kSessionSteps; ++i) {
    k_total += korvent_bytes[i];
    n_total += ncurses[i];
    printf("| bytes: %s | %ld | %ld | %s |\n", kSession[i].change, korvent_bytes[i], ncurses[i],
           korvent_bytes[i] <= ncurses[i] ? "<= ncurses: yes" : "<= ncurses: NO");
  }
  printf(
      "| bytes: all of them together, the resize and back included | %ld | %ld | %.2f x; target "
      "<= 0.9 x |\n",
      k_total, n_total, (double)k_total / (double)n_total);
  return 0;
}

// The name field's text.
static void name_shown(struct Terminal* t, char* out, size_t size) {
  size_t n = 0;
  for (int c = 38; c < 74 && n + 1 < size; ++c) {
    VTermScreenCell cell;
    vterm_screen_get_cell(t->screen, (VTermPos){4, c}, &cell);
    uint32_t ch = cell.chars[0] == 0 ? ' ' : cell.chars[0];  // an erased cell is blank
    out[n++] = ch < 128 ? (char)ch : '?';
  }
  out[n] = 0;
}

static int far_end_of_a_slow_line(const char* korvent, const char* davro) {
  enum { kPresses = 60 };
  // Where 60 presses of Right lead, read at full speed.
  struct Terminal t;
  start(&t, korvent, davro, 25, 80);
  settle(&t, 500);
  for (int i = 0; i < kPresses; ++i) {
    send_keys(&t, "\x1b[C", 3);
  }
  settle(&t, 300);
  char wanted[64];
  name_shown(&t, wanted, sizeof wanted);
  stop(&t);

  // The same presses at 30 a second into a terminal that takes 960 bytes a second.
  start(&t, korvent, davro, 25, 80);
  t.rate = 960;
  settle(&t, 500);
  double next = now_s();
  for (int i = 0; i < kPresses; ++i) {
    while (now_s() < next) {
      pump(&t, 1);
    }
    send_keys(&t, "\x1b[C", 3);
    next += 1.0 / 30;
  }
  double last_press = now_s();
  char shown[64];
  double shown_at = -1;
  while (now_s() - last_press < 30) {
    pump(&t, 5);
    name_shown(&t, shown, sizeof shown);
    if (strcmp(shown, wanted) == 0) {
      shown_at = now_s();
      break;
    }
  }
  stop(&t);
  if (shown_at < 0) {
    printf(
        "| a held key, 60 Right at 30 a second, 960 bytes a second: the node shown after the "
        "last press (s) | never | - | target <= 1 s |\n");
  } else {
    printf(
        "| a held key, 60 Right at 30 a second, 960 bytes a second: the node shown after the "
        "last press (s) | %.2f | - | target <= 1 s |\n",
        shown_at - last_press);
  }

  // 10,000 presses at once, the terminal reading as fast as they come.
  start(&t, korvent, davro, 25, 80);
  settle(&t, 500);
  static char presses[3 * 10000];
  for (int i = 0; i < 10000; ++i) {
    memcpy(presses + 3 * i, "\x1b[C", 3);
  }
  long before = t.bytes;
  send_keys(&t, presses, sizeof presses);
  settle(&t, 500);
  printf("| 10,000 Right presses at once: bytes written | %ld | - | target <= 20,000 |\n",
         t.bytes - before);
  stop(&t);
  return 0;
}

int main(int argc, char** argv) {
  setlocale(LC_ALL, "C.UTF-8");
  if (argc == 4 && strcmp(argv[1], "bytes") == 0) {
    return bytes_beside_ncurses(argv[2], argv[3]);
  }
  if (argc == 4 && strcmp(argv[1], "line") == 0) {
    return far_end_of_a_slow_line(argv[2], argv[3]);
  }
  fprintf(stderr, "usage: screens bytes|line KORVENT DAVRO\n");
  return 2;
}
