// Lines of the SHX cache catalog "catalog.tsv": "v1", the catalog name in lower-case hex, the
// content digest and the file size, separated by tabs, one font name per line.
#pragma once

#include <cstddef>
#include <cstdint>
#include <functional>
#include <istream>
#include <optional>
#include <string>
#include <string_view>

namespace kv::shx {

// Lines read from a catalog at most; a cache of more fonts than this is not a real one.
inline constexpr std::size_t kMaxCatalogLines = 100000;
// The writer keeps lines shorter than this; the lookup accepts lines of up to this length.
inline constexpr std::size_t kMaxCatalogLineBytes = 2048;

struct CatalogFields {
  std::string name;         // the decoded catalog name
  std::string_view digest;  // not validated here
  std::string_view bytes;   // everything after the third tab
};

// The fields of a line that begins with "v1" and a tab, has two more tabs and a name field of
// lower-case hex; none otherwise.
std::optional<CatalogFields> splitCatalogLine(std::string_view line);

// The catalog line of one font.
std::string catalogLine(std::string_view name, std::string_view digest, std::uint64_t bytes);

// Calls visit for each of the first maxLines lines (without "\n") that holds at most
// maxLineBytes bytes; longer lines are skipped without being kept in memory.
void forEachBoundedLine(std::istream& in, std::size_t maxLineBytes, std::size_t maxLines,
                        const std::function<void(std::string_view)>& visit);

// The number written by the first 16 hex digits of text; 0 when they do not parse.
std::uint64_t hex16ToU64(std::string_view text);

}  // namespace kv::shx
