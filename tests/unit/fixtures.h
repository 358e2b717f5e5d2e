// Node files made in memory for the loader and lookup tests.
#pragma once

#include <string>
#include <vector>

// One 512-byte record with the address words and up to 37 name bytes.
std::string node_record(unsigned zone, unsigned net, unsigned node, unsigned point,
                        const std::string& name);

// Loads the given bytes as a node file into the global tables.
void load_node_bytes(const std::string& bytes);

// Loads one record per (address, name) pair, the address as "zone:net/node.point".
void load_nodes_from(const std::vector<std::pair<std::string, std::string>>& nodes);
