/*
 * Encodes and decodes the tab-separated catalog lines and walks a stream of them with bounded
 * memory. Parsing only splits a line and decodes its name; checking the digest and size is left to
 * the caller.
 */
#include "text/shx/font_catalog.h"

#include <charconv>

#include "core/hash/hex.h"

namespace kv::shx {

std::optional<CatalogFields> splitCatalogLine(std::string_view line) {
  if (!line.starts_with("v1\t")) return std::nullopt;
  const std::size_t nameEnd = line.find('\t', 3);
  if (nameEnd == std::string_view::npos) return std::nullopt;
  const std::size_t digestEnd = line.find('\t', nameEnd + 1);
  if (digestEnd == std::string_view::npos) return std::nullopt;
  std::optional<std::string> name = decodeHex(line.substr(3, nameEnd - 3));
  if (!name) return std::nullopt;
  // For "v1\t6162\tD\t7" the tabs at 7 and 9 give name "ab", digest "D" and bytes "7". The last
  // two are views into line and must not outlive its text.
  return CatalogFields{std::move(*name), line.substr(nameEnd + 1, digestEnd - nameEnd - 1),
                       line.substr(digestEnd + 1)};
}

// Hex keeps a tab or newline within the name from breaking the line format.
std::string catalogLine(std::string_view name, std::string_view digest, std::uint64_t bytes) {
  std::string line = "v1\t" + hexEncodeLower(name) + '\t';
  line += digest;
  line += '\t';
  line += std::to_string(bytes);
  return line;
}

void forEachBoundedLine(std::istream& in, std::size_t maxLineBytes, std::size_t maxLines,
                        const std::function<void(std::string_view)>& visit) {
  std::string line;
  bool tooLong = false;
  std::size_t lines = 0;
  char chunk[4096];
  while (lines < maxLines && in) {
    in.read(chunk, sizeof chunk);
    const auto got = static_cast<std::size_t>(in.gcount());
    for (std::size_t i = 0; i < got && lines < maxLines; ++i) {
      if (chunk[i] != '\n') {
        if (line.size() < maxLineBytes)
          line += chunk[i];
        else
          tooLong = true;
        continue;
      }
      if (!tooLong) visit(line);
      // Overlong lines count towards maxLines too, which bounds the work on a damaged file.
      ++lines;
      line.clear();
      tooLong = false;
    }
  }
  // Visits a last line that has no newline.
  if (lines < maxLines && !tooLong && !line.empty()) visit(line);
}

std::uint64_t hex16ToU64(std::string_view text) {
  const std::string_view digits = text.substr(0, 16);
  std::uint64_t value = 0;
  const auto [end, error] =
      std::from_chars(digits.data(), digits.data() + digits.size(), value, 16);
  // Fewer than 16 digits are accepted, so "ff" gives 255, but any character that is not a hex
  // digit makes the result 0.
  if (error != std::errc() || end != digits.data() + digits.size()) return 0;
  return value;
}

}  // namespace kv::shx
