// The modes that the handlers return and the mode loop runs.
#pragma once

enum class Mode {
  Quit = 0,
  Name = 1,        // the node picker on the name field
  Address = 2,     // the node picker on the address field
  Menu = 3,        // the command menu
  OtherField = 4,  // the node field that did not run last
  Help = 5,        // the help viewer, then back to the last mode
};
