#include "model/nodefile.h"

#include <sys/mman.h>
#include <unistd.h>

#include <algorithm>
#include <array>
#include <bit>
#include <cerrno>
#include <charconv>
#include <cstdint>
#include <cstring>
#include <memory>
#include <utility>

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

// A name's sixteen bytes, the first one lowest: its first zero byte (exact as the lowest flagged
// byte, which no borrow reaches) and everything past it become zero, then the first byte is
// made the most significant. A few instructions instead of a loop over sixteen bytes, for each
// of a million nodes.
NamePrefix name_prefix(const char* name) {
  constexpr std::uint64_t kOnes = 0x0101010101010101U;
  constexpr std::uint64_t kHighs = 0x8080808080808080U;
  std::array<std::uint64_t, 2> words{};
  std::memcpy(words.data(), name, sizeof words);
  bool ended = false;
  for (std::uint64_t& word : words) {
    if constexpr (std::endian::native == std::endian::big) {
      word = __builtin_bswap64(word);
    }
    if (ended) {
      word = 0;
      continue;
    }
    std::uint64_t zeros = (word - kOnes) & ~word & kHighs;
    if (zeros != 0) {
      std::uint64_t first_zero = zeros & -zeros;  // the high bit of the first zero byte
      word &= (first_zero >> 7) - 1;
      ended = true;
    }
    word = __builtin_bswap64(word);
  }
  return {words[0], words[1]};
}

std::string_view name_in(const char* kept) { return {kept + 8, strnlen(kept + 8, kNameBytes)}; }

std::uint64_t address_in(const char* kept) {
  std::uint64_t address = 0;
  for (std::size_t word = 0; word < 4; ++word) {
    auto low = static_cast<unsigned char>(kept[2 * word]);
    auto high = static_cast<unsigned char>(kept[2 * word + 1]);
    address = (address << 16) | (high * 256U + low);
  }
  return address;
}

// Puts the kept records into node order. Small entries (prefix and position) are sorted rather
// than the records, which then move once each; equal records keep their order in the file.
void sort_by_name(std::vector<char>& kept) {
  struct Entry {
    NamePrefix prefix;
    std::uint32_t at;
  };
  std::size_t count = kept.size() / kKeptBytes;
  auto record = [&kept](std::size_t i) { return kept.data() + i * kKeptBytes; };
  std::vector<Entry> order;
  order.reserve(count);
  prefer_huge_pages(order);
  for (std::size_t i = 0; i < count; ++i) {
    order.push_back({name_prefix(record(i) + 8), static_cast<std::uint32_t>(i)});
  }
  std::sort(order.begin(), order.end(), [&record](const Entry& a, const Entry& b) {
    if (a.prefix != b.prefix) {
      return a.prefix < b.prefix;
    }
    const char* x = record(a.at);
    const char* y = record(b.at);
    if (int by_name = name_in(x).compare(name_in(y)); by_name != 0) {
      return by_name < 0;
    }
    std::uint64_t here = address_in(x);
    std::uint64_t there = address_in(y);
    return here != there ? here < there : a.at < b.at;
  });
  // Each cycle of the permutation: hold its first record, move the others up, close it.
  for (std::size_t start = 0; start < count; ++start) {
    if (order[start].at == start) {
      continue;
    }
    char held[kKeptBytes];
    std::memcpy(held, record(start), kKeptBytes);
    std::size_t to = start;
    for (;;) {
      std::size_t from = order[to].at;
      order[to].at = static_cast<std::uint32_t>(to);
      if (from == start) {
        std::memcpy(record(to), held, kKeptBytes);
        break;
      }
      std::memcpy(record(to), record(from), kKeptBytes);
      to = from;
    }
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

// Many records per read: a read per record costs more than taking the records apart. A record
// cut by a read is completed by the next.
NodeRecords read_records(int fd, std::uintmax_t size) {
  NodeRecords records;
  std::vector<char>& kept = records.kept;
  // Room for them all at once; each block's records are then added in one step.
  kept.reserve(static_cast<std::size_t>(size / kRecordSize * kKeptBytes));
  prefer_huge_pages(kept);
  constexpr std::size_t kBlock = kRecordSize * 128;
  auto block = std::make_unique_for_overwrite<char[]>(kBlock);
  std::size_t filled = 0;
  for (;;) {
    ssize_t n = read(fd, block.get() + filled, kBlock - filled);
    if (n < 0 && errno == EINTR) {
      continue;
    }
    if (n <= 0) {
      break;
    }
    filled += static_cast<std::size_t>(n);
    std::size_t to = kept.size();
    kept.resize(to + filled / kRecordSize * kKeptBytes);
    std::size_t at = 0;
    for (; at + kRecordSize <= filled; at += kRecordSize, to += kKeptBytes) {
      std::memcpy(kept.data() + to, block.get() + at, kKeptBytes);
    }
    std::memmove(block.get(), block.get() + at, filled - at);
    filled -= at;
  }
  records.torn_bytes = filled;
  return records;
}

NodeTables build_tables(NodeRecords records) {
  // The read's block is given back by now, so that the sort's working memory takes its pages,
  // already touched, instead of new ones.
  NodeTables tables;
  sort_by_name(records.kept);
  tables.akt.bytes_ = std::move(records.kept);
  tables.akt.index_addresses(tables.aindex);
  return tables;
}

NodeTables load_nodes(int fd, std::uintmax_t size) { return build_tables(read_records(fd, size)); }

node_rec NodeTable::operator[](std::size_t i) const {
  node_rec node = parse_record(std::string_view(bytes_.data() + i * kKeptBytes, kKeptBytes));
  node.apos = static_cast<int>(apos_[i]);
  return node;
}

std::string_view NodeTable::name(std::size_t i) const {
  return name_in(bytes_.data() + i * kKeptBytes);
}

std::uint64_t NodeTable::address(std::size_t i) const {
  return address_in(bytes_.data() + i * kKeptBytes);
}

// One entry per node in address order (equal keys in node order), and each node's apos: the
// first entry with its key.
void NodeTable::index_addresses(std::vector<aka_rec>& aindex) {
  std::vector<std::pair<std::uint64_t, std::uint32_t>> order;
  order.reserve(size_from_bytes());
  prefer_huge_pages(order);
  for (std::size_t i = 0; i < size_from_bytes(); ++i) {
    order.emplace_back(address(i), static_cast<std::uint32_t>(i));
  }
  std::sort(order.begin(), order.end());
  aindex.assign(order.size(), aka_rec{});
  apos_.assign(order.size(), 0);
  for (std::size_t first = 0; first < order.size();) {
    std::size_t end = first;
    while (end < order.size() && order[end].first == order[first].first) {
      aindex[end].nr = static_cast<int>(order[end].second);
      apos_[order[end].second] = static_cast<std::uint32_t>(first);
      ++end;
    }
    first = end;
  }
}

// strcmp compares bytes unsigned, a prefix first, as the design orders names.
int cmp(const node_rec& a, const node_rec& b) {
  int by_name = std::strcmp(a.name.data(), b.name.data());
  return by_name != 0 ? by_name : std::strcmp(a.key.data(), b.key.data());
}
