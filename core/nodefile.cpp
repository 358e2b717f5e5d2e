/*
 * Loads the node list at start-up and puts it in two orders. init finds the data directory through
 * the environment, opens the node file and hands it to load_nodes, which turns each fixed-size
 * record into a node_rec, sorts akt by cmp and then builds aindex, a second order by key. The two
 * refer to each other by position, so reordering akt later means rebuilding the index.
 */
#include "core/nodefile.h"

#include <algorithm>
#include <cstdlib>
#include <cstring>

#include "console/text.h"
#include "core/paths.h"
#include "integrity/datafiles.h"

std::string davrond;
std::vector<node_rec> akt;
std::vector<aka_rec> aindex;
int node_nr = 0;

namespace {

[[noreturn]] void fail_stderr(const std::string& message) {
  std::fputs(message.c_str(), stderr);
  std::exit(1);
}

// The key takes five digits with leading zeros so that byte order equals numeric order: 2 and 10
// become 00002 and 00010. A 16-bit value, at most 65535, fits the buffer with its zero byte.
void append_word(std::string& key, std::string& aka, unsigned value, const char* after) {
  char padded[6];
  std::snprintf(padded, sizeof padded, "%05u", value);
  key += padded;
  aka += itostr(static_cast<int>(value));
  aka += after;
}

void build_index() {
  aindex.assign(akt.size(), aka_rec{});
  for (std::size_t i = 0; i < akt.size(); ++i) {
    std::memcpy(aindex[i].key.data(), akt[i].key.data(), akt[i].key.size());
    aindex[i].nr = static_cast<int>(i);
  }
  std::stable_sort(aindex.begin(), aindex.end(), [](const aka_rec& a, const aka_rec& b) {
    return compare_text(a.key.data(), b.key.data()) < 0;
  });
  // The index is sorted by key, so the first entry with a key is found by bisection.
  for (node_rec& node : akt) {
    auto first = std::lower_bound(aindex.begin(), aindex.end(), node,
                                  [](const aka_rec& entry, const node_rec& n) {
                                    return compare_text(entry.key.data(), n.key.data()) < 0;
                                  });
    // Nodes with equal keys all get the position of the first of them in aindex.
    node.apos = static_cast<int>(first - aindex.begin());
  }
}

}  // namespace

node_rec parse_record(std::string_view record) {
  node_rec node;
  std::string key;
  std::string aka;
  const char* separators[] = {":", "/", ".", ""};
  for (std::size_t word = 0; word < 4; ++word) {
    // Each word is stored low byte first: the bytes 2C 01 give 1 * 256 + 44 = 300.
    auto low = static_cast<unsigned char>(record[2 * word]);
    auto high = static_cast<unsigned char>(record[2 * word + 1]);
    append_word(key, aka, high * 256U + low, separators[word]);
  }
  std::memcpy(node.key.data(), key.data(), key.size());
  std::memcpy(node.aka.data(), aka.data(), aka.size());
  std::memcpy(node.name.data(), record.data() + 8, kNameBytes);
  node.name[kNameBytes] = '\0';
  return node;
}

void load_nodes(std::FILE* file) {
  akt.clear();
  std::vector<char> record(kRecordSize);
  // A short read ends the loop, so an incomplete record at the end is dropped.
  while (std::fread(record.data(), 1, kRecordSize, file) == kRecordSize) {
    akt.push_back(parse_record(std::string_view(record.data(), kRecordSize)));
  }
  std::stable_sort(akt.begin(), akt.end(),
                   [](const node_rec& a, const node_rec& b) { return cmp(a, b) < 0; });
  node_nr = static_cast<int>(akt.size());
  build_index();
}

void init() {
  pfadenv = std::getenv("DAVRO");
  if (pfadenv == nullptr) {
    fail_stderr("Umgebungsvariable DAVRO nicht gefunden.\n\n");
  }
  pfad = make_pfad(pfadenv);
  davrond = pfad + "DAVRO.ND";
  std::FILE* userliste = open_regular_file(davrond);
  if (userliste == nullptr) {
    fail_stderr("Datei " + davrond + " nicht gefunden.\n\n");
  }
  testscr();
  testhlp();
  load_nodes(userliste);
  std::fclose(userliste);
}
