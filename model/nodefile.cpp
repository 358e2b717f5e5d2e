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

constexpr std::size_t kTailBytes = std::tuple_size_v<NameTail>;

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

// The first sixteen bytes of a name back from their two numbers; zero past the name's end.
void prefix_bytes(const NameEntry& entry, char* out) {
  for (std::uint64_t word : {entry.high, entry.low}) {
    for (int shift = 56; shift >= 0; shift -= 8) {
      *out++ = static_cast<char>(word >> shift);
    }
  }
}

std::array<std::uint16_t, 4> address_words(const char* record) {
  std::array<std::uint16_t, 4> words{};
  for (std::size_t word = 0; word < 4; ++word) {
    auto low = static_cast<unsigned char>(record[2 * word]);
    auto high = static_cast<unsigned char>(record[2 * word + 1]);
    words[word] = static_cast<std::uint16_t>(high * 256U + low);
  }
  return words;
}

// What is kept of one record.
void keep(NodeRecords& records, const char* record) {
  const char* name = record + 8;
  auto at = static_cast<std::uint32_t>(records.names.size());
  NamePrefix prefix = name_prefix(name);
  records.names.push_back({prefix.high, prefix.low, at, 0});
  NameTail& tail = records.tails.emplace_back();
  // A name that ends in its first sixteen bytes has a tail of zeros, so that tails compare
  // equal exactly where the names do.
  if (std::memchr(name, '\0', 16) == nullptr) {
    std::memcpy(tail.data(), name + 16, tail.size());
  }
  records.addresses.push_back({static_cast<int>(at), address_words(record)});
}

// Puts the names in node order: by name (the prefix numbers first, the tails where they are
// equal), then by address, then in the file's order.
void sort_by_name(NodeRecords& records) {
  const std::vector<NameTail>& tails = records.tails;
  const std::vector<aka_rec>& addresses = records.addresses;
  std::sort(records.names.begin(), records.names.end(),
            [&tails, &addresses](const NameEntry& a, const NameEntry& b) {
              if (a.high != b.high) {
                return a.high < b.high;
              }
              if (a.low != b.low) {
                return a.low < b.low;
              }
              if (int by_name = std::strncmp(tails[a.at].data(), tails[b.at].data(), kTailBytes);
                  by_name != 0) {
                return by_name < 0;
              }
              std::uint64_t here = addresses[a.at].address();
              std::uint64_t there = addresses[b.at].address();
              return here != there ? here < there : a.at < b.at;
            });
}

// Puts the addresses in address order, equal ones in node order, and gives each node the first
// position with its address.
void sort_by_address(NodeRecords& records) {
  std::vector<NameEntry>& names = records.names;
  std::vector<aka_rec>& addresses = records.addresses;
  for (std::size_t i = 0; i < names.size(); ++i) {
    addresses[names[i].at].nr = static_cast<int>(i);
  }
  std::sort(addresses.begin(), addresses.end(), [](const aka_rec& a, const aka_rec& b) {
    std::uint64_t here = a.address();
    std::uint64_t there = b.address();
    return here != there ? here < there : a.nr < b.nr;
  });
  std::uint32_t first = 0;
  for (std::size_t k = 0; k < addresses.size(); ++k) {
    if (k > 0 && addresses[k].words != addresses[k - 1].words) {
      first = static_cast<std::uint32_t>(k);
    }
    names[static_cast<std::size_t>(addresses[k].nr)].apos = first;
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
  // Room for them all at once, in pages that are touched as they fill.
  auto count = static_cast<std::size_t>(size / kRecordSize);
  records.names.reserve(count);
  records.tails.reserve(count);
  records.addresses.reserve(count);
  prefer_huge_pages(records.names);
  prefer_huge_pages(records.tails);
  prefer_huge_pages(records.addresses);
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
    std::size_t at = 0;
    for (; at + kRecordSize <= filled; at += kRecordSize) {
      keep(records, block.get() + at);
    }
    std::memmove(block.get(), block.get() + at, filled - at);
    filled -= at;
  }
  records.torn_bytes = filled;
  return records;
}

NodeTables build_tables(NodeRecords records) {
  sort_by_name(records);
  sort_by_address(records);
  NodeTables tables;
  tables.akt.records_ = std::make_shared<const NodeRecords>(std::move(records));
  tables.aindex.records_ = tables.akt.records_;
  return tables;
}

NodeTables load_nodes(int fd, std::uintmax_t size) { return build_tables(read_records(fd, size)); }

NodeName NodeTable::name(std::size_t i) const {
  const NameEntry& entry = records_->names[i];
  NodeName name;
  prefix_bytes(entry, name.bytes.data());
  const NameTail& tail = records_->tails[entry.at];
  std::memcpy(name.bytes.data() + 16, tail.data(), tail.size());
  name.size = strnlen(name.bytes.data(), name.bytes.size());
  return name;
}

node_rec NodeTable::operator[](std::size_t i) const {
  const NameEntry& entry = records_->names[i];
  // The record's leading bytes as the file has them: the address words, then the name.
  std::array<char, 8 + kNameBytes> record{};
  for (std::size_t word = 0; word < 4; ++word) {
    std::uint16_t value = records_->addresses[entry.apos].words[word];
    record[2 * word] = static_cast<char>(value & 0xFF);
    record[2 * word + 1] = static_cast<char>(value >> 8);
  }
  NodeName bytes = name(i);
  std::memcpy(record.data() + 8, bytes.bytes.data(), kNameBytes);
  node_rec node = parse_record(std::string_view(record.data(), record.size()));
  node.apos = static_cast<int>(entry.apos);
  return node;
}

// strcmp compares bytes unsigned, a prefix first, as the design orders names.
int cmp(const node_rec& a, const node_rec& b) {
  int by_name = std::strcmp(a.name.data(), b.name.data());
  return by_name != 0 ? by_name : std::strcmp(a.key.data(), b.key.data());
}
