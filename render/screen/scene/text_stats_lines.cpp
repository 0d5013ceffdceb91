/*
 * Formats text rendering counters as single diagnostic lines, each built by appending labelled
 * fields in a fixed order and ended by a line feed.
 */
#include "render/screen/scene/text_stats_lines.h"

#include "render/screen/scene/internal/diagnostic_fields.h"

namespace kv::ui {

using internal::appendField;
using internal::appendFixed;

std::string textRenderLine(const TextRenderStats& s, std::size_t cachedLayouts,
                           std::uint64_t cachedBytes) {
  const std::uint64_t lookups = s.hit + s.miss;
  // Without lookups the rate is set to 100 to avoid dividing zero by zero. Otherwise 3 hits and 1
  // miss give 75.0; converting to double first keeps the fraction.
  const double hitRate =
      lookups == 0 ? 100.0 : static_cast<double>(s.hit) * 100.0 / static_cast<double>(lookups);
  std::string line = "[Kalvenor TextRender]";
  appendField(line, " cand=", s.cand);
  appendField(line, " lod=", s.lod);
  appendField(line, " hit=", s.hit);
  appendField(line, " miss=", s.miss);
  appendFixed(line, " hitRate=", hitRate, 1);
  line += '%';
  appendField(line, " utfHit=", s.utfHit);
  appendField(line, " utfMiss=", s.utfMiss);
  appendField(line, " fmt=", s.fmt);
  appendField(line, " layout=", s.layout);
  appendField(line, " deferred=", s.deferred);
  appendField(line, " drawn=", s.drawn);
  appendField(line, " hangulRecovered=", s.hangulRecovered);
  appendField(line, " shxUnresolved=", s.shxUnresolved);
  appendField(line, " cache=", cachedLayouts);
  // Bytes are divided by 1024 * 1024, so 1572864 bytes read as 1.50.
  appendFixed(line, " approxMiB=", static_cast<double>(cachedBytes) / 1048576.0, 2);
  line += '\n';
  return line;
}

std::string nativeTextLine(const TextRenderStats& s) {
  // One nonzero counter is enough to produce the line, and both fields are then written.
  if (s.cmapMissing == 0 && s.fontInitFailures == 0) return {};
  std::string line = "[Kalvenor NativeText]";
  appendField(line, " cmapMissing=", s.cmapMissing);
  appendField(line, " fontInitFailures=", s.fontInitFailures);
  line += '\n';
  return line;
}

}  // namespace kv::ui
