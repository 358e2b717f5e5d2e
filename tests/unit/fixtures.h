// Node files made in memory for the loader and lookup tests.
#pragma once

#include <string>
#include <utility>
#include <vector>

#include "model/nodefile.h"

// One 512-byte record with the address words and up to 37 name bytes.
std::string node_record(unsigned zone, unsigned net, unsigned node, unsigned point,
                        const std::string& name);

// The tables loaded from the given bytes as a node file.
NodeTables load_node_bytes(const std::string& bytes);

// The tables of one record per (address, name) pair, the address as "zone:net/node.point".
NodeTables load_nodes_from(const std::vector<std::pair<std::string, std::string>>& nodes);
