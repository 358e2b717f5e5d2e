// The mode numbers that the handlers return and the mode loop runs.
#pragma once

inline constexpr int kModeQuit = 0;
inline constexpr int kModeName = 1;        // the node picker on the name field
inline constexpr int kModeAddress = 2;     // the node picker on the address field
inline constexpr int kModeMenu = 3;        // the command menu
inline constexpr int kModeOtherField = 4;  // the node field that did not run last
inline constexpr int kModeHelp = 5;        // the help viewer, then back to the last mode
