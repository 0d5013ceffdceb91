// The process-wide store of parsed SHX fonts and their scaled glyphs, shared by content digest,
// and the layout of a text into stroke segments with one font and one big font.
#pragma once

#include <cstddef>
#include <cstdint>
#include <mutex>
#include <span>
#include <string>
#include <string_view>
#include <unordered_map>
#include <vector>

#include "text/shx/font_lookup.h"
#include "text/shx/shx_font.h"

namespace kv::shx {

inline constexpr std::size_t kMaxStoredFonts = 128;
inline constexpr std::size_t kMaxCachedGlyphs = 16384;  // per font
inline constexpr std::size_t kMaxTextBytes = 32768;
inline constexpr std::size_t kMaxTextSegments = 65536;
// Wrap widths and line advances beyond this are not text sizes but damage.
inline constexpr double kMaxLayoutExtent = 1000000.0;
// Glyphs are kept scaled so that a font's cap height is this many layout units.
inline constexpr double kCapHeightUnits = 10.0;

// What a space draws as in a font without code 32.
inline const vector_text::Glyph defaultSpaceGlyph{{}, 5.0, true};

struct ShxFontLibrary {
  std::mutex mutex;
  std::unordered_map<std::string, vector_text::Font> fonts;  // by digest
  std::unordered_map<std::string, std::uint64_t> lastUse;
  std::uint64_t useClock = 0;
  std::unordered_map<std::string, std::unordered_map<std::uint32_t, vector_text::Glyph>>
      glyphCaches;

  // The stored font of found.digest, read and checked against the digest on first use; null
  // when it cannot be, or when all 128 places hold protected fonts. Call with mutex held.
  const vector_text::Font* loadFont(const FoundFont& found,
                                    std::span<const std::string> protectedDigests);

  // Lays out UTF-8 text in the fonts of spec ("main[,bigfont]"): lines go down by lineAdvance
  // (0: the font's own), and a character that would pass wrapWidth (0: none) starts a new line.
  // All or nothing: on false out is empty.
  bool textToStrokes(std::string_view text, std::string_view spec, std::vector<StrokeSegment>& out,
                     double wrapWidth, double lineAdvance);

  // The strokes of the shape of that name (ASCII case ignored) in the first of the files that
  // defines it, scaled for a shape of size 1: a file of shapes draws one vector unit a unit, a
  // font its height above the baseline. Sets file to the one that defines it. False when no file
  // is found that defines the shape (file left empty), or when its definition cannot be drawn.
  bool shapeStrokes(std::string_view name, std::span<const std::string> files,
                    std::vector<StrokeSegment>& out, std::string& file);
};

ShxFontLibrary& fontCache();

}  // namespace kv::shx
