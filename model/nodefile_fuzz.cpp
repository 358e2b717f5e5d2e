// Fuzz target: any bytes as a node file. The tables must come out sorted and linked.
#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <vector>

#include "encoding/text.h"
#include "model/nodefile.h"

// Passes the input through load_nodes and aborts when a table has the wrong length or order, or
// when a node's apos leads to an entry with another key.
extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  std::string bytes(reinterpret_cast<const char*>(data), size);
  // fmemopen may refuse a length of zero, so empty input is read from /dev/null.
  std::FILE* file =
      bytes.empty() ? std::fopen("/dev/null", "rb") : fmemopen(bytes.data(), bytes.size(), "rb");
  NodeTables tables = load_nodes(file);
  std::fclose(file);
  const std::vector<node_rec>& akt = tables.akt;
  const std::vector<aka_rec>& aindex = tables.aindex;
  // A partial record yields no node: 1100 bytes must give 2.
  if (akt.size() != size / kRecordSize || aindex.size() != akt.size()) {
    std::abort();
  }
  for (std::size_t i = 0; i < akt.size(); ++i) {
    if (i > 0 && (cmp(akt[i - 1], akt[i]) > 0 ||
                  compare_text(aindex[i - 1].key.data(), aindex[i].key.data()) > 0)) {
      std::abort();
    }
    if (compare_text(aindex[akt[i].apos].key.data(), akt[i].key.data()) != 0 ||
        akt[i].name[kNameBytes] != '\0') {
      std::abort();
    }
  }
  return 0;
}
