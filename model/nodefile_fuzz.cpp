// Fuzz target: any bytes as a node file. The tables must come out sorted and linked.
#include <sys/socket.h>
#include <unistd.h>

#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <vector>

#include "encoding/text.h"
#include "model/nodefile.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  // In packets of 700 bytes, one a read, so that records cut between reads are put together.
  int ends[2];
  if (socketpair(AF_UNIX, SOCK_SEQPACKET | SOCK_CLOEXEC, 0, ends) != 0) {
    std::abort();
  }
  for (std::size_t at = 0; at < size; at += 700) {
    std::size_t piece = size - at < 700 ? size - at : 700;
    if (send(ends[1], data + at, piece, MSG_DONTWAIT) != static_cast<ssize_t>(piece)) {
      close(ends[0]);
      close(ends[1]);
      return 0;  // more than the socket holds: not this input
    }
  }
  close(ends[1]);
  NodeTables tables = load_nodes(ends[0], 0);
  close(ends[0]);
  const NodeTable& akt = tables.akt;
  const AddressIndex& aindex = tables.aindex;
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
        node.name[kNameBytes] != '\0' || akt.name(i).view() != node.name.data()) {
      std::abort();
    }
  }
  return 0;
}
