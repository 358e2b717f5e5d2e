#include "model/lookup.h"

#include <algorithm>
#include <array>
#include <cstdint>
#include <cstring>
#include <string_view>

#include "model/session.h"

namespace {

// The names in node order beginning with prefix lie in one run of the table: its bounds within
// [from, to), found by two binary searches on the first prefix.size() bytes (unsigned, as the
// table is sorted; a shorter name's zero byte sorts it first).
struct Run {
  std::size_t from;
  std::size_t to;
  bool empty() const { return from == to; }
};

Run names_beginning(const NodeTables& tables, std::string_view prefix, Run within) {
  // The first node at or after from for which before() is false, by halving.
  auto first_not = [&tables, &prefix](std::size_t from, std::size_t to, auto before) {
    while (from < to) {
      std::size_t middle = from + (to - from) / 2;
      NodeName name = tables.akt.name(middle);
      if (before(name.view().substr(0, prefix.size()).compare(prefix))) {
        from = middle + 1;
      } else {
        to = middle;
      }
    }
    return from;
  };
  std::size_t begin = first_not(within.from, within.to, [](int order) { return order < 0; });
  std::size_t end = first_not(begin, within.to, [](int order) { return order == 0; });
  return {begin, end};
}

// A name matches when its ASCII letters, taken as capitals, begin with the candidate: it begins
// with one of the candidate's spellings in upper and lower case. Byte order puts a capital
// before its small letter, so the spellings are tried capital first, position by position, and a
// partial spelling no name begins with is dropped with all its longer ones: the first spelling
// found has the first matching name in node order.
int first_spelled(const NodeTables& tables, const std::string& candidate, std::string& spelled,
                  Run within) {
  if (spelled.size() == candidate.size()) {
    return static_cast<int>(within.from);
  }
  char c = candidate[spelled.size()];
  if (c >= 'a' && c <= 'z') {
    return -1;  // a small letter is never the capital a name's letter is taken as
  }
  bool letter = c >= 'A' && c <= 'Z';
  for (char spelling : {c, static_cast<char>(c + 0x20)}) {
    spelled.push_back(spelling);
    Run run = names_beginning(tables, spelled, within);
    int found = run.empty() ? -1 : first_spelled(tables, candidate, spelled, run);
    spelled.pop_back();
    if (found != -1 || !letter) {
      return found;
    }
  }
  return -1;
}

// The parts of an address in the order they are written, and what follows each.
constexpr std::array<char, 3> kSeparators = {':', '/', '.'};
constexpr std::size_t kParts = 4;
constexpr unsigned kLargestPart = 65535;

// The numbers whose decimal text begins with digits ("24": 24, 240-249, 2400-2499, ...), as
// ranges in increasing order; none for a text no number is written as ("05", a leading zero).
struct Range {
  unsigned low;
  unsigned high;
};

std::vector<Range> numbers_beginning(std::string_view digits) {
  if (digits.empty()) {
    return {{0, kLargestPart}};
  }
  if (digits.size() > 5 || (digits[0] == '0' && digits.size() > 1)) {
    return {};
  }
  unsigned value = 0;
  for (char d : digits) {
    value = value * 10 + static_cast<unsigned>(d - '0');
  }
  if (value == 0) {
    return {{0, 0}};
  }
  std::vector<Range> ranges;
  for (unsigned long low = value, width = 1; low <= kLargestPart; low *= 10, width *= 10) {
    ranges.push_back({static_cast<unsigned>(low), static_cast<unsigned>(std::min<unsigned long>(
                                                      low + width - 1, kLargestPart))});
  }
  return ranges;
}

// An address as one number, as the node table orders them.
std::uint64_t address_of(const std::array<unsigned, kParts>& parts) {
  std::uint64_t address = 0;
  for (unsigned part : parts) {
    address = (address << 16) | part;
  }
  return address;
}

}  // namespace

int indexnbr(const NodeTables& tables, const std::string& text, char c) {
  std::string candidate = text + c;
  std::string spelled;
  return first_spelled(tables, candidate, spelled, {0, tables.akt.size()});
}

// The candidate is the start of an address: parts written whole, then one begun (perhaps with
// no digit yet). The lowest address that begins with it has the whole parts as written and, in
// the begun part, the smallest number whose text begins with its digits: each range of such
// numbers, in increasing order, is one binary search in address order.
int sakaindex(const NodeTables& tables, const std::string& text, char c) {
  std::string candidate = text + c;
  std::array<unsigned, kParts> lowest{};
  std::size_t part = 0;
  std::size_t begun = 0;  // where the digits of the begun part start
  for (std::size_t at = 0; at < candidate.size(); ++at) {
    if (candidate[at] >= '0' && candidate[at] <= '9') {
      continue;
    }
    if (part == kSeparators.size() || candidate[at] != kSeparators[part]) {
      return -1;
    }
    std::string_view digits(candidate.data() + begun, at - begun);
    std::vector<Range> numbers = numbers_beginning(digits);
    if (digits.empty() || numbers.empty()) {
      return -1;
    }
    lowest[part++] = numbers[0].low;  // the number written, whole
    begun = at + 1;
  }
  std::array<unsigned, kParts> highest = lowest;
  for (std::size_t later = part + 1; later < kParts; ++later) {
    highest[later] = kLargestPart;
  }
  const auto& index = tables.aindex;
  for (Range range : numbers_beginning(std::string_view(candidate).substr(begun))) {
    lowest[part] = range.low;
    highest[part] = range.high;
    std::uint64_t from = address_of(lowest);
    std::uint64_t to = address_of(highest);
    // The first entry at or after from, by halving.
    std::size_t first = 0;
    for (std::size_t end = index.size(); first < end;) {
      std::size_t middle = first + (end - first) / 2;
      if (index[middle].address() < from) {
        first = middle + 1;
      } else {
        end = middle;
      }
    }
    // Addresses between the two have the whole parts as written and the begun one in the range.
    if (first < index.size() && index[first].address() <= to) {
      return static_cast<int>(first);
    }
  }
  return -1;
}

void set_gl_index(Session& s, Field field, int index) {
  if (index == -1) {
    return;
  }
  if (field == Field::Name) {
    s.gl_index = index;
    s.gl_akaindex = s.tables.akt[static_cast<std::size_t>(index)].apos;
  } else {
    s.gl_akaindex = index;
    s.gl_index = s.tables.aindex[index].nr;
  }
}
