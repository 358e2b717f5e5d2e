// The fourteen area-manager commands and the general help entry: help titles, link-program
// switches, the cells of their tick marks; and the link program's command line built from them.
#pragma once

#include <array>
#include <string>
#include <vector>

struct Session;

inline constexpr int kEntries = 15;  // entry 0 is the general help, 1..14 the menu items

extern const std::array<const char*, kEntries> gl_thema;
extern const std::array<const char*, kEntries> kommando;
extern const std::array<int, kEntries> column;
extern const std::array<int, kEntries> row;

// Tick flags, one per entry: 0 not ticked, 1 ticked in the current stay in the menu, 2 ticked in
// an earlier stay.
using Ticks = std::array<int, kEntries>;

// The link program's name as the command line writes it, after pfad.
inline constexpr const char* kLinkProgram = "davlnk.exe";

// The link program's arguments: "/n" + the selected node's address, then the switch of each
// ticked command without its leading blank. A node must be selected.
std::vector<std::string> link_arguments(const Session& s);

// The command line as the link program's documentation writes it: pfad + "davlnk.exe", then
// each argument after one blank.
std::string link_command_line(const Session& s);
