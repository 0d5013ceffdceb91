// Reading a LISP source without running it: the C: commands it defines, its leading comment
// lines, whether it is a protected binary, and the identity of a script in the library.
#pragma once

#include <cstddef>
#include <cstdint>
#include <filesystem>
#include <string>
#include <string_view>
#include <vector>

#include "lisp/lisp_library_entry.h"

namespace kv {

// The first bytes of a protected (encrypted) LISP file; such a file is never read further.
inline constexpr std::string_view kProtectedLispHeader = "AutoCAD PROTECTED LISP file";
inline constexpr char kProtectedLispProblem[] =
    "AutoCAD protected LISP binary; requires an unprotected source";
// Largest source read; larger files are not listed.
inline constexpr std::uint64_t kMaxLispSourceBytes = 0x400000;
// A description keeps at most this many lines and this many bytes (each line counts one more).
inline constexpr std::size_t kMaxLispDescriptionLines = 16;
inline constexpr std::size_t kMaxLispDescriptionBytes = 2048;
// The key prefix of the scripts APPLOAD approved, so that they never share an id with a script
// of the library folder.
inline constexpr std::string_view kApprovedApploadKeyPrefix = "approved-appload:";

bool startsWithProtectedLispHeader(std::string_view text);

// Upper-case names of every "(defun c:NAME" in the text, in order of first definition. Comments
// and strings are not told apart from code.
std::vector<std::string> extractLispCommandNames(std::string_view text);

// The leading comment lines of the text (";" lines and ";| |;" blocks), cleaned, joined by LF.
std::string extractLispDescription(std::string_view text);

// The UTF-8 text of a path with every "\" turned into "/".
std::string normalizeResourcePath(const std::filesystem::path& path);

// The 64-bit identity of a script from its key text (its normalized path relative to its root).
std::uint64_t lispScriptId(std::string_view key);

// Fills commands, description, sizeBytes, formCount, parsedOk, protectedLisp and problem of
// entry from the source's bytes; a protected source is not parsed.
void inspectLispSource(std::string_view text, LispLibraryEntry& entry);

}  // namespace kv
