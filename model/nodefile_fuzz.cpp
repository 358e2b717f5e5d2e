// Fuzz target: any bytes as a node file. The tables must come out sorted and linked.
#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <vector>

#include "encoding/text.h"
#include "model/nodefile.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  std::string bytes(reinterpret_cast<const char*>(data), size);
  std::FILE* file =
      bytes.empty() ? std::fopen("/dev/null", "rb") : fmemopen(bytes.data(), bytes.size(), "rb");
  NodeTables tables = load_nodes(file);
  std::fclose(file);
  const NodeTable& akt = tables.akt;
  const std::vector<aka_rec>& aindex = tables.aindex;
  if (akt.size() != size / kRecordSize || aindex.size() != akt.size()) {
    std::abort();
  }
  auto key_at = [&](std::size_t position) {
    return akt[static_cast<std::size_t>(aindex[position].nr)].key;
  };
  for (std::size_t i = 0; i < akt.size(); ++i) {
    node_rec node = akt[i];
    if (i > 0 &&
        (cmp(akt[i - 1], node) > 0 || compare_text(key_at(i - 1).data(), key_at(i).data()) > 0)) {
      std::abort();
    }
    if (compare_text(key_at(static_cast<std::size_t>(node.apos)).data(), node.key.data()) != 0 ||
        node.name[kNameBytes] != '\0' || akt.name(i) != node.name.data()) {
      std::abort();
    }
  }
  return 0;
}
