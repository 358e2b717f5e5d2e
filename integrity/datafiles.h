// korvent's own data files, the screen picture KORVENT.ANS and the help text KORVENT.HLP:
// loaded whole at start-up and refused unless their digest is the one built in.
#pragma once

#include <string>
#include <string_view>

// The loaded files; std::string keeps a zero byte behind the contents, so both read as text.
extern std::string gl_screen;
extern std::string gl_help;
extern std::string korventans;
extern std::string korventhlp;

// The digest text of the shipped files ("%x%x%x%x%x" of the five digest words).
extern const char* const kScreenDigest;
extern const char* const kHelpDigest;

// Digest text of bytes; empty for empty input, which has no digest.
std::string digest_text(std::string_view bytes);

enum class LoadResult { kAccepted, kNotFound, kSeekFailed, kNoMemory, kShortRead, kChanged };

// Reads the file at path (a backslash counts as '/' when needed) whole into contents and checks
// its digest text against expected; an empty file counts as changed.
LoadResult load_verified(const std::string& path, std::string& contents, std::string_view expected);

// Load and verify; each returns only when its file was accepted, and otherwise prints its
// message on standard output and ends the program with status 1.
void testscr();
void testhlp();
