// The per-user APPLOAD cache: copied linetypes, fonts and LISP sources under content digests,
// and the approved LISP folder that the library scans.
#pragma once

#include <filesystem>

namespace kv {

inline constexpr char kApploadLinFolder[] = "lin";
inline constexpr char kApploadFontFolder[] = "fonts";
inline constexpr char kApprovedLispFolder[] = "lisp_library";
inline constexpr char kImportedLispFolder[] = "imported";

// "appload" in the user's data folder, else in the owner-only "kalvenor-<uid>" of the temporary
// folder. The root is made owner-only (0700, this user's, not a link); empty when that fails, so
// nothing another user planted is ever loaded.
std::filesystem::path apploadCacheRoot();

}  // namespace kv
