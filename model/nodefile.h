// The node file (records of 512 bytes written by the mail processor) and the two tables built
// from it: the node table in name order and the address index in address order.
#pragma once

#include <array>
#include <cstdint>
#include <memory>
#include <string_view>
#include <vector>

inline constexpr std::size_t kRecordSize = 512;
inline constexpr std::size_t kNameBytes = 37;

// One node as the screens see it, made from its record when it is shown.
struct node_rec {
  std::array<char, 38> name{};  // 37 name bytes and a zero
  std::array<char, 21> key{};   // zone, net, node, point as five digits each
  std::array<char, 25> aka{};   // zone:net/node.point in decimal
  int apos = 0;                 // first position in aindex with this key
};

// One entry of the address index: the node's position in akt, and its address (zone, net, node,
// point), by which the index is ordered.
struct aka_rec {
  int nr = 0;
  std::array<std::uint16_t, 4> words{};
  // Zone, net, node and point as one number that orders addresses as their keys do.
  std::uint64_t address() const {
    return std::uint64_t{words[0]} << 48 | std::uint64_t{words[1]} << 32 |
           std::uint64_t{words[2]} << 16 | words[3];
  }
};

// What is kept of a node by name: its name's first sixteen bytes as two numbers that compare as
// the names' beginnings do (the first byte most significant, zero past the name's end), where
// the rest of its record is, and its first position in aindex. The sort mostly compares these
// alone, and moves 24 bytes instead of a record.
struct NameEntry {
  std::uint64_t high = 0;
  std::uint64_t low = 0;
  std::uint32_t at = 0;    // the record's position in the file
  std::uint32_t apos = 0;  // the first position in aindex with its address
};

// A name's bytes past the first sixteen; all zero where it ends before them.
using NameTail = std::array<char, kNameBytes - 16>;

// What is kept of every record, in the file's order, before the tables are built from it: 57
// bytes a node, so that a million nodes take little more than their names.
struct NodeRecords {
  std::vector<NameEntry> names;
  std::vector<NameTail> tails;
  std::vector<aka_rec> addresses;  // nr: the record's position in the file, until built
  std::size_t torn_bytes = 0;      // after the last whole record: a record cut short, not loaded
  bool empty() const { return names.empty(); }
};

// A name's bytes, up to its first zero (at most 37).
struct NodeName {
  std::array<char, kNameBytes> bytes{};
  std::size_t size = 0;
  std::string_view view() const { return {bytes.data(), size}; }
};

struct NodeTables;

// The node table: every node by name, equal names by address key; a node_rec is made when one
// is shown.
class NodeTable {
 public:
  std::size_t size() const { return records_ ? records_->names.size() : 0; }
  bool empty() const { return size() == 0; }
  node_rec operator[](std::size_t i) const;
  NodeName name(std::size_t i) const;

 private:
  friend NodeTables build_tables(NodeRecords records);
  friend class AddressIndex;
  std::shared_ptr<const NodeRecords> records_;  // shared with the address index
};

// The address index: one entry per node, by address key, equal keys in node order.
class AddressIndex {
 public:
  std::size_t size() const { return records_ ? records_->addresses.size() : 0; }
  bool empty() const { return size() == 0; }
  const aka_rec& operator[](std::size_t k) const { return records_->addresses[k]; }

 private:
  friend NodeTables build_tables(NodeRecords records);
  std::shared_ptr<const NodeRecords> records_;
};

struct NodeTables {
  NodeTable akt;        // every node, by name, equal names by address key
  AddressIndex aindex;  // one entry per node, by address key
};

// Reads every whole record from the descriptor to its end; size, the file's size where it is
// known (0 otherwise), lets the bytes grow once. A trailing partial record is ignored. Throws
// std::bad_alloc when they do not fit in memory.
NodeRecords read_records(int fd, std::uintmax_t size);

// Both tables, the records put in order where they are: no memory beyond theirs.
NodeTables build_tables(NodeRecords records);

// Both steps at once.
NodeTables load_nodes(int fd, std::uintmax_t size);

// One node as it is shown, from a record's 45 leading bytes (at least that many).
node_rec parse_record(std::string_view record);

// Node order: by name, equal names by address key; bytes compared unsigned, a prefix first.
int cmp(const node_rec& a, const node_rec& b);
