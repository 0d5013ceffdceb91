// Line, token, number and path rules of the store's text records.
#include "kalvgit/internal/record_text.h"

#include <charconv>
#include <exception>
#include <string>
#include <unordered_set>

#include "core/path/safe_relative_path.h"
#include "core/path/utf8_path.h"

namespace kv::kalvgit::internal {
namespace {

// How many accepted paths a thread remembers, and the longest it remembers.
constexpr std::size_t kRememberedPaths = 4096;
constexpr std::size_t kRememberedPathBytes = 512;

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
  splitTokens(line, tokens);
  return tokens;
}

void splitTokens(std::string_view line, std::vector<std::string_view>& tokens) {
  tokens.clear();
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
  // The judgement depends on the text alone; the memory of accepted paths is bounded in count
  // and length and starts afresh when full.
  thread_local std::unordered_set<std::string, TextHash, std::equal_to<>> accepted;
  if (accepted.contains(path)) return true;
  try {
    if (!isSafeRelativePath(utf8ToPath(path))) return false;
  } catch (const std::exception&) {
    return false;
  }
  if (path.size() > kRememberedPathBytes) return true;
  if (accepted.size() >= kRememberedPaths) accepted.clear();
  accepted.emplace(path);
  return true;
}

}  // namespace kv::kalvgit::internal
