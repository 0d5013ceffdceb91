/*
 * Formats a record of render figures as one line of text: a fixed tag, then name=value fields in a
 * set order, then a line break.
 */
#include "render/screen/scene/render_perf_line.h"

#include "render/screen/scene/internal/diagnostic_fields.h"

namespace kv::ui {

using internal::appendField;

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
  // The byte count is converted to double before the division, so fractions survive: 1572864 bytes
  // are 1.5 MiB, where integer division would give 1.
  internal::appendFixed(line, " glyphMiB=", static_cast<double>(f.glyphBytes) / 1048576.0, 2);
  appendField(line, " brushes=", f.brushes);
  appendField(line, " brushHits=", f.brushHits);
  appendField(line, " brushMisses=", f.brushMisses);
  line += '\n';
  return line;
}

}  // namespace kv::ui
