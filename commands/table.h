// The fourteen area-manager commands and the general help entry: help titles, link-program
// switches, the cells of their tick marks, and the tick flags.
#pragma once

#include <array>

inline constexpr int kEntries = 15;  // entry 0 is the general help, 1..14 the menu items

extern const std::array<const char*, kEntries> gl_thema;
extern const std::array<const char*, kEntries> kommando;
extern const std::array<int, kEntries> column;
extern const std::array<int, kEntries> row;

// 0 not ticked, 1 ticked in the current stay in the menu, 2 ticked in an earlier stay.
extern std::array<int, kEntries> gl_schalter;
