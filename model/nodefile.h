// The node file (records of 512 bytes written by the mail processor) and the two tables built
// from it: the node table in name order and the address index in address order.
#pragma once

#include <array>
#include <cstdint>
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

// One entry of the address index: the node's position in akt. Its key is the node's.
struct aka_rec {
  int nr = 0;
};

struct NodeTables;
struct NodeRecords;

// The bytes kept of each record: the address words and the name.
inline constexpr std::size_t kKeptBytes = 8 + kNameBytes;

// The node table: every node by name, equal names by address key, kept as its record's leading
// bytes (45 a node, so that a million nodes fit in little more than the file's names); a
// node_rec is made when one is shown.
class NodeTable {
 public:
  std::size_t size() const { return apos_.size(); }
  bool empty() const { return apos_.empty(); }
  node_rec operator[](std::size_t i) const;
  // The name's bytes up to its first zero, at most 37.
  std::string_view name(std::size_t i) const;
  // Zone, net, node and point as one number that orders addresses as their keys do.
  std::uint64_t address(std::size_t i) const;

 private:
  friend NodeTables build_tables(NodeRecords records);
  std::size_t size_from_bytes() const { return bytes_.size() / kKeptBytes; }
  void index_addresses(std::vector<aka_rec>& aindex);
  std::vector<char> bytes_;          // kKeptBytes a node, in node order
  std::vector<std::uint32_t> apos_;  // each node's first position in aindex with its key
};

struct NodeTables {
  NodeTable akt;                // every node, by name, equal names by address key
  std::vector<aka_rec> aindex;  // one entry per node, by address key
};

// The leading bytes of every record, in the file's order, before the tables are built from them.
struct NodeRecords {
  std::vector<char> kept;      // kKeptBytes a record
  std::size_t torn_bytes = 0;  // after the last whole record: a record cut short, not loaded
};

// Reads every whole record from the descriptor to its end; size, the file's size where it is
// known (0 otherwise), lets the bytes grow once. A trailing partial record is ignored. Throws
// std::bad_alloc when they do not fit in memory.
NodeRecords read_records(int fd, std::uintmax_t size);

// Both tables, the records put in order. Throws std::bad_alloc when their working memory does
// not fit.
NodeTables build_tables(NodeRecords records);

// Both steps at once.
NodeTables load_nodes(int fd, std::uintmax_t size);

// One node as it is shown, from a record's 45 leading bytes (at least that many).
node_rec parse_record(std::string_view record);

// Node order: by name, equal names by address key; bytes compared unsigned, a prefix first.
int cmp(const node_rec& a, const node_rec& b);
