// Reading the bridge's coverage file, bounded per line and in lines.
#include "dwg/import/dwg_bridge_coverage.h"

#include <charconv>
#include <fstream>

namespace kv {
namespace {

// Reads one line of at most kCoverageLineReadLimit bytes; the rest of a longer line is skipped.
bool readBoundedLine(std::istream& in, std::string& line) {
  line.clear();
  if (!in.good()) return false;
  int c = 0;
  bool any = false;
  while ((c = in.get()) != std::char_traits<char>::eof()) {
    any = true;
    if (c == '\n') break;
    if (line.size() < kCoverageLineReadLimit) line.push_back(char(c));
  }
  if (!line.empty() && line.back() == '\r') line.pop_back();
  return any;
}

const char* skipBlanks(const char* at, const char* end) {
  while (at != end && (*at == ' ' || *at == '\t'))
    ++at;
  return at;
}

}  // namespace

std::string cutUtf8(std::string_view text, std::size_t maxBytes) {
  if (text.size() <= maxBytes) return std::string(text);
  std::size_t cut = maxBytes;
  // Back off continuation bytes so the cut never splits a character; a character has at most
  // three, so a run of stray ones in bad text is cut where it stands instead of emptying the line.
  while (cut > 0 && maxBytes - cut < 3 && (static_cast<unsigned char>(text[cut]) & 0xC0) == 0x80)
    --cut;
  return std::string(text.substr(0, cut));
}

bool readDwgBridgeCoverage(std::istream& in, DwgBridgeCoverage& out) {
  out = {};
  std::string line;
  if (!readBoundedLine(in, line)) return false;
  const char* at = skipBlanks(line.data(), line.data() + line.size());
  const char* end = line.data() + line.size();
  auto first = std::from_chars(at, end, out.total);
  if (first.ec != std::errc() || first.ptr == end || (*first.ptr != ' ' && *first.ptr != '\t'))
    return false;
  auto second = std::from_chars(skipBlanks(first.ptr, end), end, out.normalized);
  if (second.ec != std::errc()) return false;
  if (out.total <= out.normalized) return true;
  for (std::size_t read = 0; read < kMaxCoverageDiagnostics && readBoundedLine(in, line); ++read) {
    if (!line.empty()) out.diagnostics.push_back(cutUtf8(line, kMaxCoverageLineBytes));
  }
  return true;
}

bool readDwgBridgeCoverageFile(const std::filesystem::path& path, DwgBridgeCoverage& out) {
  std::ifstream in(path, std::ios::binary);
  return in && readDwgBridgeCoverage(in, out);
}

}  // namespace kv
