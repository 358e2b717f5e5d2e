// korvent's own data files, the screen picture KORVENT.ANS and the help text KORVENT.HLP:
// loaded whole and refused unless their digest is the expected one.
#pragma once

#include <string>
#include <string_view>

// The digest texts ("%x%x%x%x%x" of the five digest words) of the files korvent ships. The
// program passes exactly these; only the tests load files of their own.
inline constexpr std::string_view kScreenDigest = "94adb4c01d363d48c6236ebd3d9ae635f13b73af";
inline constexpr std::string_view kHelpDigest = "924cde101ad56698c3c2980d3b3a0f85eeda9cff";

// What the screen file and the help file must digest to.
struct DataDigests {
  std::string_view screen;
  std::string_view help;
};

inline constexpr DataDigests kShippedDigests{kScreenDigest, kHelpDigest};

// Digest text of bytes; empty for empty input, which has no digest.
std::string digest_text(std::string_view bytes);

enum class LoadResult { kAccepted, kNotFound, kSeekFailed, kNoMemory, kShortRead, kChanged };

// Reads the file at path (a backslash counts as '/' when needed) whole into contents and checks
// its digest text against expected; an empty file counts as changed.
LoadResult load_verified(const std::string& path, std::string& contents, std::string_view expected);
