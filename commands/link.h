// Starting the mail processor's link program for the selected node and the ticked commands.
#pragma once

#include <string>
#include <vector>

// The command line as the link program's documentation writes it:
// pfad + "davlnk.exe /n" + address + the switches of the ticked commands.
std::string link_command_line();

// The words after the program name on that line: "/n<address>", then one per ticked switch.
std::vector<std::string> link_arguments();

// Runs the link program and waits for it; with no node chosen only beeps.
void process();
