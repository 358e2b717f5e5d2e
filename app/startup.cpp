#include "app/startup.h"

#include <getopt.h>

#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <memory>
#include <new>
#include <string>
#include <vector>

#include "encoding/charset.h"
#include "model/paths.h"
#include "screens/menu.h"

namespace {

constexpr const char* kNoMemory = "Speicher Allokierfehler!\n";

constexpr const char* kHelpText =
    "Aufruf: korvent [--no-mouse] [--top-left] [--no-log] [--terminal-palette]\n"
    "       korvent -h | --help\n"
    "       korvent -V | --version\n"
    "\n"
    "Wählt einen Knoten aus der Knotenliste des Mailprozessors DAVRO, kreuzt\n"
    "AreaManager-Befehle an und startet damit das Link-Programm davlnk.exe.\n"
    "\n"
    "DAVRO     das Verzeichnis des Mailprozessors, mit DAVRO.ND, davlnk.exe,\n"
    "          KORVENT.ANS und KORVENT.HLP\n"
    "ESCDELAY  Wartezeit nach Esc in Millisekunden (Vorgabe 50)\n"
    "NO_COLOR  (nicht leer) keine Farben: Markierungen invers, unterstrichen\n"
    "          oder fett\n"
    "COLORTERM truecolor oder 24bit: die Farben des Entwurfs (VGA) direkt\n"
    "\n"
    "  -h, --help     diese Hilfe zeigen\n"
    "  -V, --version  die Version zeigen\n"
    "  --no-mouse  die Maus nicht verwenden: Klicks markieren dann Text wie in\n"
    "              der Shell (mit Maus markiert Umschalt+Ziehen in den meisten\n"
    "              Terminals)\n"
    "  --top-left  den Bildschirm in einem größeren Fenster oben links zeigen\n"
    "              statt in der Mitte\n"
    "  --no-log    die Läufe des Link-Programms nicht protokollieren (sonst in\n"
    "              $XDG_STATE_HOME/korvent/links.log, Vorgabe\n"
    "              ~/.local/state/korvent/links.log)\n"
    "  --terminal-palette  die Farbpalette des Terminals verwenden, auch wo es\n"
    "              direkte Farben kann\n";

// The line that follows the design's "not found": the path looked for and why it was not taken.
std::string why_line(const std::string& path) {
  FileTrouble trouble = why_not_opened(path);
  std::string why;
  switch (trouble.kind) {
    case FileTrouble::Kind::None: return {};
    case FileTrouble::Kind::Missing: why = locale_words("nicht vorhanden"); break;
    case FileTrouble::Kind::SeveralByCase:
      why = locale_words("mehrere Namen, die sich nur in Groß- und Kleinschreibung unterscheiden:");
      for (const std::string& name : trouble.names) {  // as the directory has them
        why += " " + name;
      }
      break;
    case FileTrouble::Kind::NotRegular: why = locale_words("keine gewöhnliche Datei"); break;
    case FileTrouble::Kind::Unreadable:
      why = trouble.error == EACCES ? std::string("kein Zugriff") : std::strerror(trouble.error);
      break;
  }
  return "korvent: " + host_path(path) + ": " + why + "\n";
}

// std::exit runs the registered exit handlers, among them the terminal's restore once key mode is
// on, but destroys no local objects of the callers. That is how reset can stop the program after
// start_key_mode.
[[noreturn]] void fail(std::FILE* stream, const std::string& message) {
  std::fputs(message.c_str(), stream);
  std::exit(1);
}

// Loads one data file into contents, or stops with the message of the refusal, on standard
// output.
void load_or_exit(const std::string& path, std::string& contents, const FileCheck& expected,
                  const char* changed_message) {
  std::string message;
  switch (load_verified(path, contents, expected)) {
    case LoadResult::Accepted: return;
    case LoadResult::NotFound: message = "File nicht gefunden!\n" + why_line(path); break;
    case LoadResult::NoMemory: message = kNoMemory; break;
    case LoadResult::ShortRead: message = "Datei nicht vollstaendig eingelesen!\n"; break;
    case LoadResult::Changed: message = changed_message; break;
  }
  fail(stdout, message);
}

void testscr(Session& s, const FileCheck& expected) {
  load_or_exit(s.pfad + "KORVENT.ANS", s.gl_screen, expected,
               "Kann nicht starten KORVENT.ANS wurde veraendert!\n");
}

void testhlp(Session& s, const FileCheck& expected) {
  load_or_exit(s.pfad + "KORVENT.HLP", s.gl_help, expected,
               "Kann nicht starten KORVENT.HLP wurde veraendert!\n");
}

// NO_COLOR (set and not empty) as its convention says; otherwise the design's own colours where
// the terminal says it takes direct colour, so that they read as designed in every palette.
Colours colours_wanted(bool terminal_palette) {
  const char* no_color = std::getenv("NO_COLOR");
  if (no_color != nullptr && no_color[0] != '\0') {
    return Colours::None;
  }
  const char* colorterm = std::getenv("COLORTERM");
  bool direct = colorterm != nullptr &&
                (std::strcmp(colorterm, "truecolor") == 0 || std::strcmp(colorterm, "24bit") == 0);
  return direct && !terminal_palette ? Colours::Design : Colours::Terminal;
}

// The answer to --help or --version on standard output: status 0, or 1 with a message where it
// could not take it (a full disk, a closed pipe), as the tools do.
int answered_on_stdout(const std::string& text) {
  std::fputs(text.c_str(), stdout);
  if (std::fflush(stdout) == 0 && std::ferror(stdout) == 0) {
    return 0;
  }
  std::fprintf(stderr, "korvent: Standardausgabe: %s\n", std::strerror(errno));
  return 1;
}

}  // namespace

StartOptions answer_options(std::span<char* const> args) {
  StartOptions options;
  enum Long { kNoMouse = 256, kTopLeft, kNoLog, kTerminalPalette, kHelp, kVersion };
  const option longs[] = {
      {"help", no_argument, nullptr, kHelp},
      {"version", no_argument, nullptr, kVersion},
      {"no-mouse", no_argument, nullptr, kNoMouse},
      {"top-left", no_argument, nullptr, kTopLeft},
      {"no-log", no_argument, nullptr, kNoLog},
      {"terminal-palette", no_argument, nullptr, kTerminalPalette},
      {nullptr, 0, nullptr, 0},
  };
  // getopt_long takes argv as main has it, and reorders it: a copy, with the program first.
  std::vector<char*> argv = {const_cast<char*>("korvent")};
  argv.insert(argv.end(), args.begin(), args.end());
  argv.push_back(nullptr);
  int argc = static_cast<int>(argv.size()) - 1;
  bool terminal_palette = false;
  opterr = 0;  // the message is korvent's own, in German
  optind = 1;
  for (int got = 0; (got = getopt_long(argc, argv.data(), "hV", longs, nullptr)) != -1;) {
    switch (got) {
      case 'h': got = kHelp; break;
      case 'V': got = kVersion; break;
      default: break;
    }
    switch (got) {
      case kNoMouse: options.mouse = Console::MouseReports::Off; break;
      case kTopLeft: options.placement = Placement::TopLeft; break;
      case kNoLog: options.log = false; break;
      case kTerminalPalette: terminal_palette = true; break;
      case kHelp: options.answered = answered_on_stdout(locale_words(kHelpText)); return options;
      case kVersion:
        options.answered = answered_on_stdout("korvent " KORVENT_VERSION "\nLizenz: MIT\n");
        return options;
      default: {
        // A mistyped option would otherwise be dropped without a word (--nolog would log).
        // A short option is known by its letter; a long one (unknown, or given a value it
        // takes none) by the argument getopt_long has just passed.
        bool short_option = optopt > 0 && optopt < kNoMouse;
        std::string given = short_option ? std::string("-") + static_cast<char>(optopt)
                                         : std::string(argv[static_cast<std::size_t>(optind) - 1]);
        std::fprintf(stderr, "korvent: unbekannte Option %s (korvent --help zeigt alle)\n",
                     given.c_str());
        options.answered = 2;
        return options;
      }
    }
  }
  options.colours = colours_wanted(terminal_palette);
  return options;  // other arguments are ignored, as they always were
}

NodeRecords init(Session& s, const DataFileChecks& checks) {
  const char* pfadenv = std::getenv("DAVRO");
  if (pfadenv == nullptr) {
    fail(stderr, "Umgebungsvariable DAVRO nicht gefunden.\n\n");
  }
  s.pfad = make_pfad(pfadenv);
  std::string davrond = s.pfad + "DAVRO.ND";
  RegularFile userliste(davrond);
  if (!userliste.is_open()) {
    // The design's words, then the path looked for and why.
    std::string why = *pfadenv == '\0' ? locale_words("korvent: DAVRO ist gesetzt, aber leer\n")
                                       : why_line(davrond);
    fail(stderr, "Datei " + davrond + " nicht gefunden.\n\n" + why);
  }
  testscr(s, checks.screen);
  testhlp(s, checks.help);
  try {
    return read_records(userliste.fd(), userliste.size());
  } catch (const std::bad_alloc&) {
    fail(stdout, kNoMemory);
  }
}

std::string node_file_notice(const NodeRecords& records) {
  std::string torn = std::to_string(records.torn_bytes);
  if (records.empty()) {
    return records.torn_bytes == 0
               ? std::string("Knotendatei leer: kein Knoten zum Ausw\x84hlen")
               : "Knotendatei ohne ganzen Eintrag: " + torn + " Bytes nicht geladen";
  }
  if (records.torn_bytes != 0) {
    return "Letzter Eintrag der Knotendatei unvollst\x84ndig: " + torn + " Bytes nicht geladen";
  }
  return {};
}

void arrange(Session& s, NodeRecords records, Console& console) {
  try {
    s.tables = build_tables(std::move(records));
  } catch (const std::bad_alloc&) {
    // The screen stands: the terminal is handed back first, as at every end.
    console.hand_back();
    console.clrscr();
    console.resetcolor();
    console.flush();
    fail(stdout, kNoMemory);
  }
}

void start_key_mode(Console& console, const StartOptions& options) {
  // A terminal that says it can do nothing (Emacs' shell, some IDE consoles) would show the
  // screen as a stream of sequences.
  if (const char* term = std::getenv("TERM"); term != nullptr && std::strcmp(term, "dumb") == 0) {
    fail(stderr,
         locale_words(
             "Dieses Terminal (TERM=dumb) kann den Bildschirm von korvent nicht zeigen.\n"));
  }
  if (!console.set_input_mode(options.mouse, options.placement)) {
    fail(stderr, "Not a terminal.\n");
  }
  console.set_colours(options.colours);
}

void reset(Session& s, Display& d) {
  bool complete = false;
  try {
    complete = inithelp(s.gl_help, s.help);
  } catch (const std::bad_alloc&) {
    fail(stdout, kNoMemory);
  }
  if (!complete) {
    fail(stdout, "Hilfedatei unzulaenglich!");
  }
  // -1 stands for no selection, since 0 is already a valid index.
  s.gl_index = -1;
  s.gl_akaindex = -1;
  s.gl_schalter.fill(0);
  // Comes last because drawscr is handed the session and must find the selection and ticks
  // cleared.
  drawscr(s, d, Mode::Name);
}
