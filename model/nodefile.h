// The node file (records of 512 bytes written by the mail processor) and the two tables built
// from it: the node table in name order and the address index in address order.
#pragma once

#include <array>
#include <cstdio>
#include <string_view>
#include <vector>

inline constexpr std::size_t kRecordSize = 512;
inline constexpr std::size_t kNameBytes = 37;

struct node_rec {
  std::array<char, 38> name{};  // 37 name bytes and a zero
  std::array<char, 21> key{};   // zone, net, node, point as five digits each
  std::array<char, 25> aka{};   // zone:net/node.point in decimal
  int apos = 0;                 // first position in aindex with this key
};

struct aka_rec {
  std::array<char, 24> key{};
  int nr = 0;  // position of the node in akt
};

struct NodeTables {
  std::vector<node_rec> akt;    // every node, by name, equal names by address key
  std::vector<aka_rec> aindex;  // one entry per node, by address key
};

// Reads every whole record from the stream and builds both tables. A trailing partial record
// is ignored. Throws std::bad_alloc when the tables do not fit in memory.
NodeTables load_nodes(std::FILE* file);

// One node as the loader builds it from a record's 45 leading bytes.
node_rec parse_record(std::string_view record);

// Node order: by name, equal names by address key; bytes compared unsigned, a prefix first.
int cmp(const node_rec& a, const node_rec& b);
