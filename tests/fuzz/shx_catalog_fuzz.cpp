// libFuzzer target for the SHX cache catalog "catalog.tsv": input is the whole file. The lookup's
// reader keeps only well-formed entries under their cached paths; the import's rewrite keeps
// only well-formed lines, one index row each, and rewriting its own output changes nothing.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <set>
#include <sstream>
#include <string>

#include "core/hash/hex.h"
#include "text/shx/font_catalog.h"
#include "text/shx/font_import.h"
#include "text/shx/font_lookup.h"

namespace kv {
namespace {

void requireCatalog(bool condition) {
  if (!condition) std::abort();
}

std::set<std::string> acceptedLines(const std::string& text) {
  std::set<std::string> lines;
  std::istringstream in(text);
  shx::forEachBoundedLine(in, shx::kMaxCatalogLineBytes - 1, shx::kMaxCatalogLines,
                          [&](std::string_view line) {
                            if (line.size() >= 3 && line.starts_with("v1\t")) lines.emplace(line);
                          });
  return lines;
}

}  // namespace
}  // namespace kv

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  const std::string text(reinterpret_cast<const char*>(data), size);
  std::istringstream in(text);
  for (const auto& [name, entry] : kv::shx::readCatalogEntries(in, "/cache")) {
    if (entry.digest.empty()) {
      kv::requireCatalog(entry.path.empty());
      continue;
    }
    kv::requireCatalog(kv::isSha256Hex(entry.digest));
    kv::requireCatalog(entry.path ==
                       std::filesystem::path("/cache/fonts") / (entry.digest + ".shx"));
  }

  std::string rewritten;
  std::vector<kv::shx::FontIndexRow> rows;
  kv::shx::rebuildCatalog(kv::acceptedLines(text), rewritten, rows);
  std::size_t lines = 0;
  for (char c : rewritten)
    lines += c == '\n' ? 1 : 0;
  kv::requireCatalog(lines == rows.size());
  kv::requireCatalog(rewritten.empty() || rewritten.back() == '\n');

  std::string again;
  std::vector<kv::shx::FontIndexRow> rowsAgain;
  kv::shx::rebuildCatalog(kv::acceptedLines(rewritten), again, rowsAgain);
  kv::requireCatalog(again == rewritten && rowsAgain.size() == rows.size());
  return 0;
}
