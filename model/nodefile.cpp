#include "model/nodefile.h"

#include <sys/stat.h>

#include <algorithm>
#include <cstring>
#include <string>

#include "encoding/text.h"

namespace {

void append_word(std::string& key, std::string& aka, unsigned value, const char* after) {
  char padded[6];
  std::snprintf(padded, sizeof padded, "%05u", value);
  key += padded;
  aka += itostr(static_cast<int>(value));
  aka += after;
}

void build_index(std::vector<node_rec>& akt, std::vector<aka_rec>& aindex) {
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

NodeTables load_nodes(std::FILE* file) {
  NodeTables tables;
  // Records are read one by one; only the tables grow, and they grow once to their size.
  struct stat info {};
  if (fstat(fileno(file), &info) == 0 && S_ISREG(info.st_mode)) {
    auto records = static_cast<std::size_t>(info.st_size) / kRecordSize;
    tables.akt.reserve(records);
    tables.aindex.reserve(records);
  }
  std::array<char, kRecordSize> record{};
  while (std::fread(record.data(), 1, kRecordSize, file) == kRecordSize) {
    tables.akt.push_back(parse_record(std::string_view(record.data(), kRecordSize)));
  }
  std::stable_sort(tables.akt.begin(), tables.akt.end(),
                   [](const node_rec& a, const node_rec& b) { return cmp(a, b) < 0; });
  build_index(tables.akt, tables.aindex);
  return tables;
}

int cmp(const node_rec& a, const node_rec& b) {
  int by_name = compare_text(a.name.data(), b.name.data());
  return by_name != 0 ? by_name : compare_text(a.key.data(), b.key.data());
}
