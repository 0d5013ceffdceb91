// Small pieces the version-store commands share: the folder named beside a project, hex-digit
// tests and the ASCII upper-casing of a command word.
#pragma once

#include <filesystem>
#include <optional>
#include <string>
#include <string_view>

namespace kv::kalvgit::internal {

// A folder beside the project folder: its name followed by suffix.
std::filesystem::path projectSibling(const std::filesystem::path& root, std::string_view suffix);

// The path a typed UTF-8 argument names; absent for text no path can carry (invalid UTF-8, a NUL
// byte, too long).
std::optional<std::filesystem::path> typedPath(std::string_view text);

// Every character is 0-9 or a-f (empty text passes).
bool isLowerHex(std::string_view text);
// The path a typed UTF-8 argument names; absent for text no path can carry (invalid UTF-8, a NUL
// byte, too long).
std::optional<std::filesystem::path> typedPath(std::string_view text);

// Every character is 0-9, a-f or A-F (empty text passes).
bool isAnyCaseHex(std::string_view text);

// "HEAD" or "head", the only spellings of the head commit that command arguments accept.
bool isHeadWord(std::string_view word);

}  // namespace kv::kalvgit::internal
