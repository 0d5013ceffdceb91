// Pieces shared by the text records of the store (commits, binder drafts, deliveries): lines as
// a line reader sees them, whitespace tokens, unsigned decimals and record paths.
#pragma once

#include <cstddef>
#include <cstdint>
#include <functional>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace kv::kalvgit::internal {

// Hashes text for lookups that need no copy of it.
struct TextHash {
  using is_transparent = void;
  std::size_t operator()(std::string_view text) const {
    return std::hash<std::string_view>{}(text);
  }
};

// Splits at line feeds. The piece after the last line feed is a line only when it is not empty,
// so text ending in "\n\n" has a trailing empty line and text ending in one "\n" has none.
std::vector<std::string_view> splitRecordLines(std::string_view text);

// Tokens separated by runs of spaces, tabs, carriage returns, vertical tabs and form feeds.
std::vector<std::string_view> splitTokens(std::string_view line);
// The same into tokens, whose room is kept from line to line.
void splitTokens(std::string_view line, std::vector<std::string_view>& tokens);

void appendDecimal(std::string& text, std::uint64_t value);

// Leading decimal digits of a token as u64; absent without a digit or when out of range.
std::optional<std::uint64_t> parseUnsigned(std::string_view token);

// Decoded UTF-8 text that names a safe relative path once converted. The drawings of a project
// recur in every record, so the paths found acceptable lately are remembered per thread.
bool isAcceptableRecordPath(std::string_view path);

}  // namespace kv::kalvgit::internal
