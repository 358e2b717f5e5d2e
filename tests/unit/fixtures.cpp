/*
 * Turns addresses and names into fixed-size records and passes them through an in-memory file to
 * load_nodes, so tests need no node file on disk.
 */
#include "fixtures.h"

#include <sys/mman.h>
#include <unistd.h>

#include <algorithm>
#include <cstdio>
#include <cstdlib>

std::string node_record(unsigned zone, unsigned net, unsigned node, unsigned point,
                        const std::string& name) {
  std::string record(kRecordSize, '\0');
  // Each word is stored low byte first in two bytes: 1000 (0x3E8) becomes E8 03. Bits above the
  // sixteenth are lost.
  unsigned words[] = {zone, net, node, point};
  for (std::size_t i = 0; i < 4; ++i) {
    record[2 * i] = static_cast<char>(words[i] & 0xFF);
    record[2 * i + 1] = static_cast<char>(words[i] >> 8);
  }
  record.replace(8, std::min(name.size(), kNameBytes), name.substr(0, kNameBytes));
  return record;
}

NodeTables load_node_bytes(const std::string& bytes) {
  int fd = memfd_create("DAVRO.ND", MFD_CLOEXEC);
  if (fd < 0 || write(fd, bytes.data(), bytes.size()) != static_cast<ssize_t>(bytes.size()) ||
      lseek(fd, 0, SEEK_SET) != 0) {
    std::abort();  // the machine cannot hold a test file
  }
  NodeTables tables = load_nodes(fd, bytes.size());
  close(fd);
  return tables;
}

NodeTables load_nodes_from(const std::vector<std::pair<std::string, std::string>>& nodes) {
  std::string bytes;
  for (const auto& [address, name] : nodes) {
    // Parts the address leaves out stay 0, so "2:24/1" gets point 0.
    unsigned w[4] = {};
    std::sscanf(address.c_str(), "%u:%u/%u.%u", &w[0], &w[1], &w[2], &w[3]);
    bytes += node_record(w[0], w[1], w[2], w[3], name);
  }
  return load_node_bytes(bytes);
}
