#include "model/nodefile.h"

#include <sys/mman.h>
#include <sys/stat.h>

#include <algorithm>
#include <bit>
#include <charconv>
#include <cstdint>
#include <cstring>

namespace {

// A table of many nodes is touched once, page by page, as it fills: in 2 MiB pages instead of
// 4 KiB ones that takes a hundredth of the page faults, which cost more than the filling. Only
// the whole huge pages inside the table are asked for; the kernel may say no.
template <class T>
void prefer_huge_pages(std::vector<T>& table) {
  constexpr std::size_t kHuge = std::size_t{2} << 20;
  auto* start = reinterpret_cast<char*>(table.data());
  std::size_t bytes = table.capacity() * sizeof(T);
  std::size_t misalignment = reinterpret_cast<std::uintptr_t>(start) % kHuge;
  std::size_t skip = misalignment == 0 ? 0 : kHuge - misalignment;
  if (bytes >= skip + kHuge) {
    madvise(start + skip, (bytes - skip) / kHuge * kHuge, MADV_HUGEPAGE);
  }
}

// The first sixteen bytes of a name as two numbers, most significant byte first and zero past
// the name's end: they compare as the names' beginnings do, so most comparisons end there.
struct NamePrefix {
  std::uint64_t high = 0;
  std::uint64_t low = 0;
  bool operator==(const NamePrefix&) const = default;
  bool operator<(const NamePrefix& other) const {
    return high != other.high ? high < other.high : low < other.low;
  }
};

NamePrefix name_prefix(const char* name) {
  NamePrefix prefix;
  bool ended = false;
  for (int i = 0; i < 16; ++i) {
    ended = ended || name[i] == '\0';
    std::uint64_t& half = i < 8 ? prefix.high : prefix.low;
    half = (half << 8) | (ended ? 0U : static_cast<unsigned char>(name[i]));
  }
  return prefix;
}

// Puts akt into node order. Small entries (prefix and position) are sorted rather than the
// records, which then move once each; equal records keep their order in the file.
void sort_by_name(std::vector<node_rec>& akt) {
  struct Entry {
    NamePrefix prefix;
    std::uint32_t at;
  };
  std::vector<Entry> order;
  order.reserve(akt.size());
  prefer_huge_pages(order);
  for (std::size_t i = 0; i < akt.size(); ++i) {
    order.push_back({name_prefix(akt[i].name.data()), static_cast<std::uint32_t>(i)});
  }
  std::sort(order.begin(), order.end(), [&akt](const Entry& a, const Entry& b) {
    if (a.prefix != b.prefix) {
      return a.prefix < b.prefix;
    }
    int by_record = cmp(akt[a.at], akt[b.at]);
    return by_record != 0 ? by_record < 0 : a.at < b.at;
  });
  // Each cycle of the permutation: hold its first record, move the others up, close it.
  for (std::size_t start = 0; start < order.size(); ++start) {
    if (order[start].at == start) {
      continue;
    }
    node_rec held = akt[start];
    std::size_t to = start;
    for (;;) {
      std::size_t from = order[to].at;
      order[to].at = static_cast<std::uint32_t>(to);
      if (from == start) {
        akt[to] = held;
        break;
      }
      akt[to] = akt[from];
      to = from;
    }
  }
}

// An address key's twenty digits as three numbers, most significant byte first: they compare
// as the digits do, three loads instead of a loop over the bytes.
struct KeyNumbers {
  std::uint64_t first = 0;
  std::uint64_t second = 0;
  std::uint32_t rest = 0;
  bool operator==(const KeyNumbers&) const = default;
  bool operator<(const KeyNumbers& other) const {
    if (first != other.first) {
      return first < other.first;
    }
    return second != other.second ? second < other.second : rest < other.rest;
  }
};

template <class Number>
Number big_endian(const char* bytes) {
  Number number = 0;
  std::memcpy(&number, bytes, sizeof number);
  if constexpr (std::endian::native == std::endian::little) {
    if constexpr (sizeof number == 8) {
      number = __builtin_bswap64(number);
    } else {
      number = __builtin_bswap32(number);
    }
  }
  return number;
}

KeyNumbers key_numbers(const std::array<char, 24>& key) {
  return {big_endian<std::uint64_t>(key.data()), big_endian<std::uint64_t>(key.data() + 8),
          big_endian<std::uint32_t>(key.data() + 16)};
}

// One entry per node in address order (equal keys in node order), and each node's apos: the
// first entry with its key.
void build_index(std::vector<node_rec>& akt, std::vector<aka_rec>& aindex) {
  aindex.clear();
  aindex.reserve(akt.size());
  prefer_huge_pages(aindex);
  for (std::size_t i = 0; i < akt.size(); ++i) {
    aka_rec entry;
    std::memcpy(entry.key.data(), akt[i].key.data(), akt[i].key.size());
    entry.nr = static_cast<int>(i);
    aindex.push_back(entry);
  }
  // Every key has its twenty digits (see parse_record), so the numbers order them fully.
  std::sort(aindex.begin(), aindex.end(), [](const aka_rec& a, const aka_rec& b) {
    KeyNumbers x = key_numbers(a.key);
    KeyNumbers y = key_numbers(b.key);
    return x == y ? a.nr < b.nr : x < y;
  });
  for (std::size_t first = 0; first < aindex.size();) {
    std::size_t end = first;
    KeyNumbers key = key_numbers(aindex[first].key);
    while (end < aindex.size() && key_numbers(aindex[end].key) == key) {
      akt[static_cast<std::size_t>(aindex[end].nr)].apos = static_cast<int>(first);
      ++end;
    }
    first = end;
  }
}

}  // namespace

node_rec parse_record(std::string_view record) {
  node_rec node;
  char* key = node.key.data();
  char* aka = node.aka.data();
  char* aka_end = node.aka.data() + node.aka.size() - 1;  // the zero stays
  const char separators[] = {':', '/', '.', '\0'};
  for (std::size_t word = 0; word < 4; ++word) {
    auto low = static_cast<unsigned char>(record[2 * word]);
    auto high = static_cast<unsigned char>(record[2 * word + 1]);
    unsigned value = high * 256U + low;
    // The key: five digits, zeros in front; the address: the number as it is.
    for (int digit = 4, rest = static_cast<int>(value); digit >= 0; --digit, rest /= 10) {
      key[digit] = static_cast<char>('0' + rest % 10);
    }
    key += 5;
    aka = std::to_chars(aka, aka_end, value).ptr;
    if (separators[word] != '\0') {
      *aka++ = separators[word];
    }
  }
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
    tables.akt.reserve(records);  // the index comes later, once the sort's entries are gone
    prefer_huge_pages(tables.akt);
  }
  // Many records per read: a read per record (or per stdio buffer of a few) costs more than
  // taking the records apart. A partial record at the end is left, as a short read means the end.
  std::vector<char> block(kRecordSize * 128);
  std::size_t got = 0;
  do {
    got = std::fread(block.data(), 1, block.size(), file);
    for (std::size_t at = 0; at + kRecordSize <= got; at += kRecordSize) {
      tables.akt.push_back(parse_record(std::string_view(block.data() + at, kRecordSize)));
    }
  } while (got == block.size());
  sort_by_name(tables.akt);
  build_index(tables.akt, tables.aindex);
  return tables;
}

// strcmp compares bytes unsigned, a prefix first, as the design orders names.
int cmp(const node_rec& a, const node_rec& b) {
  int by_name = std::strcmp(a.name.data(), b.name.data());
  return by_name != 0 ? by_name : std::strcmp(a.key.data(), b.key.data());
}
