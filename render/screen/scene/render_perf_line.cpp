#include "render/screen/scene/render_perf_line.h"

#include <charconv>
#include <string_view>

namespace kv::ui {
namespace {

void appendField(std::string& line, std::string_view name, std::uint64_t value) {
  char digits[24];
  const auto end = std::to_chars(digits, digits + sizeof digits, value).ptr;
  line += name;
  line.append(digits, end);
}

}  // namespace

std::string renderPerfLine(const RenderPerfFigures& f) {
  std::string line = "[Kalvenor RenderPerf]";
  appendField(line, " semantic_ms=", f.semanticMs);
  appendField(line, " leaves=", f.leaves);
  appendField(line, " textLeaves=", f.textLeaves);
  appendField(line, " rootQueries=", f.rootQueries);
  appendField(line, " rootReuses=", f.rootReuses);
  appendField(line, " normalizedHits=", f.normalizedHits);
  appendField(line, " normalizedMisses=", f.normalizedMisses);
  appendField(line, " glyphHits=", f.glyphHits);
  appendField(line, " glyphMisses=", f.glyphMisses);
  appendField(line, " glyphEntries=", f.glyphEntries);
  char mebibytes[32];
  const auto end =
      std::to_chars(mebibytes, mebibytes + sizeof mebibytes,
                    static_cast<double>(f.glyphBytes) / 1048576.0, std::chars_format::fixed, 2)
          .ptr;
  line += " glyphMiB=";
  line.append(mebibytes, end);
  appendField(line, " brushes=", f.brushes);
  appendField(line, " brushHits=", f.brushHits);
  appendField(line, " brushMisses=", f.brushMisses);
  line += '\n';
  return line;
}

}  // namespace kv::ui
