// Line, token, number and path rules of the store's text records.
#include "kalvgit/internal/record_text.h"

#include <charconv>
#include <exception>

#include "core/path/safe_relative_path.h"
#include "core/path/utf8_path.h"

namespace kv::kalvgit::internal {
namespace {

bool isRecordSpace(char c) {
  return c == ' ' || c == '\t' || c == '\r' || c == '\v' || c == '\f';
}

}  // namespace

std::vector<std::string_view> splitRecordLines(std::string_view text) {
  std::vector<std::string_view> lines;
  for (std::size_t pos = 0; pos < text.size();) {
    const std::size_t end = text.find('\n', pos);
    if (end == std::string_view::npos) {
      lines.push_back(text.substr(pos));
      break;
    }
    lines.push_back(text.substr(pos, end - pos));
    pos = end + 1;
  }
  return lines;
}

std::vector<std::string_view> splitTokens(std::string_view line) {
  std::vector<std::string_view> tokens;
  std::size_t pos = 0;
  while (pos < line.size()) {
    while (pos < line.size() && isRecordSpace(line[pos]))
      ++pos;
    std::size_t end = pos;
    while (end < line.size() && !isRecordSpace(line[end]))
      ++end;
    if (end > pos) tokens.push_back(line.substr(pos, end - pos));
    pos = end;
  }
  return tokens;
}

void appendDecimal(std::string& text, std::uint64_t value) {
  char digits[24];
  const auto end = std::to_chars(digits, digits + sizeof digits, value).ptr;
  text.append(digits, end);
}

std::optional<std::uint64_t> parseUnsigned(std::string_view token) {
  std::uint64_t value = 0;
  const auto [end, error] = std::from_chars(token.data(), token.data() + token.size(), value);
  if (error != std::errc() || end == token.data()) return std::nullopt;
  return value;
}

bool isAcceptableRecordPath(std::string_view path) {
  try {
    return isSafeRelativePath(utf8ToPath(path));
  } catch (const std::exception&) {
    return false;
  }
}

}  // namespace kv::kalvgit::internal
