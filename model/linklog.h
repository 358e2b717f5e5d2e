// The log of link runs: one line appended per run of the link program, so that the operator can
// see afterwards what was sent to which node and how it ended.
#pragma once

#include <string>
#include <string_view>

// The log's file: $XDG_STATE_HOME/korvent/links.log, else ~/.local/state/korvent/links.log
// (either variable may be null); empty when neither names an absolute folder.
std::string link_log_path(const char* xdg_state_home, const char* home);

// Appends line and a line feed to the file at path in one write (O_APPEND, so that several
// korvent processes never mix their lines), making its folder (0700) and the file (0600)
// when first needed. Only a regular file is written, opened without waiting (a FIFO never
// holds korvent up) and without following a link; a line is whole or absent, a short write
// (a full disk) taken back. False when it cannot; nothing else changes.
bool append_log_line(const std::string& path, const std::string& line);

// Text as the log holds it: a backslash doubled, every control byte (and a tab, which separates
// the fields) as \xNN.
std::string log_escaped(std::string_view text);
