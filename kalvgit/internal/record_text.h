// Pieces shared by the text records of the store (commits, binder drafts, deliveries): lines as
// a line reader sees them, whitespace tokens, unsigned decimals and record paths.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace kv::kalvgit::internal {

// Splits at line feeds. The piece after the last line feed is a line only when it is not empty,
// so text ending in "\n\n" has a trailing empty line and text ending in one "\n" has none.
std::vector<std::string_view> splitRecordLines(std::string_view text);

// Tokens separated by runs of spaces, tabs, carriage returns, vertical tabs and form feeds.
std::vector<std::string_view> splitTokens(std::string_view line);

void appendDecimal(std::string& text, std::uint64_t value);

// Leading decimal digits of a token as u64; absent without a digit or when out of range.
std::optional<std::uint64_t> parseUnsigned(std::string_view token);

// Decoded UTF-8 text that names a safe relative path once converted.
bool isAcceptableRecordPath(std::string_view path);

}  // namespace kv::kalvgit::internal
