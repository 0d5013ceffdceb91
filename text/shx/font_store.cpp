/*
 * Turns a text or a named shape into stroke segments, using parsed fonts and scaled glyphs that
 * stay in memory between calls. textToStrokes finds the font files, takes the mutex, has loadFont
 * fetch or parse each font, lets glyphFor choose a glyph per character and then places the glyphs
 * along a moving pen position. Fonts, use stamps and glyph caches are separate maps keyed by the
 * same content digest, so an eviction has to clear all three. Layout keeps bare pointers into
 * these maps, which hold because the lock lasts to the end and nothing is erased once glyphs are
 * being picked.
 */
#include "text/shx/font_store.h"

#include <algorithm>
#include <cmath>
#include <optional>

#include "core/hash/sha256.h"
#include "kalvgit/file_services.h"
#include "text/shx/font_reference.h"

namespace kv::shx {
namespace {

using vector_text::Font;
using vector_text::Glyph;

// Both pointers lead into the library's maps and are good only while its mutex is held. A null
// font means the spec names none in this place or it could not be loaded.
struct LoadedFont {
  const Font* font = nullptr;
  std::unordered_map<std::uint32_t, Glyph>* glyphs = nullptr;
  std::string_view reference;
};

// One laid-out entry: a glyph, or a line feed (nullptr with lineFeed set); returns are dropped.
struct Placed {
  const Glyph* glyph = nullptr;
  bool lineFeed = false;
};

bool isProtected(std::span<const std::string> protectedDigests, const std::string& digest) {
  return std::find(protectedDigests.begin(), protectedDigests.end(), digest) !=
         protectedDigests.end();
}

// The cached glyph of code, made and scaled on a miss; null when it cannot be drawn.
const Glyph* cachedGlyph(const LoadedFont& loaded, std::uint32_t code) {
  const auto cached = loaded.glyphs->find(code);
  if (cached != loaded.glyphs->end()) return &cached->second;
  // A full cache refuses instead of evicting, because earlier characters of the same text may
  // already point at its glyphs. textToStrokes makes room before the first lookup.
  if (loaded.glyphs->size() >= kMaxCachedGlyphs) return nullptr;
  Glyph glyph;
  if (!loaded.font->glyph(code, glyph)) return nullptr;
  // With above = 20 the scale is 0.5, so a stroke reaching y = 20 in the font ends at 10 layout
  // units.
  const double scale = kCapHeightUnits / loaded.font->above;
  for (StrokeSegment& s : glyph.segments) {
    s.x0 *= scale;
    s.y0 *= scale;
    s.x1 *= scale;
    s.y1 *= scale;
  }
  glyph.advance *= scale;
  // An unordered_map keeps its elements in place when it grows, so this pointer survives the
  // glyphs added after it.
  return &loaded.glyphs->emplace(code, std::move(glyph)).first->second;
}

bool defines(const LoadedFont& loaded, std::uint32_t code) {
  return loaded.font != nullptr && code != 0 && loaded.font->hasShape(code);
}

// The main font wins whenever it defines the code; the big font is asked only when it does not. A
// code that the main font defines but cannot draw gives null without a try of the big font. The
// default space stands in only when neither font has a shape 32.
const Glyph* glyphFor(std::uint32_t c, const LoadedFont& main, const LoadedFont& big) {
  if (c == ' ' && !defines(main, ' ') && !defines(big, ' ')) return &defaultSpaceGlyph;
  if (main.font != nullptr) {
    const std::uint32_t code = main.font->isBigfont ? bigfontCodeFor(c, main.reference) : c;
    if (defines(main, code)) return cachedGlyph(main, code);
  }
  const std::uint32_t code = bigfontCodeFor(c, big.reference);
  if (!defines(big, code)) return nullptr;
  return cachedGlyph(big, code);
}

}  // namespace

ShxFontLibrary& fontCache() {
  static ShxFontLibrary library;
  return library;
}

// The pointer returned is good until its entry is evicted. A caller that needs two fonts at once
// therefore passes both digests as protected, or loading the second could evict the first.
const Font* ShxFontLibrary::loadFont(const FoundFont& found,
                                     std::span<const std::string> protectedDigests) {
  if (found.digest.empty()) return nullptr;
  const auto stored = fonts.find(found.digest);
  if (stored != fonts.end()) {
    lastUse[found.digest] = ++useClock;
    return &stored->second;
  }
  // Read once and both hashed and parsed from that buffer, so the bytes parsed are the bytes
  // whose digest was checked.
  const std::optional<std::string> bytes =
      kalvgit::readBoundedRegularFile(found.path, vector_text::kMaxShxFileBytes);
  if (!bytes || sha256Hex(*bytes) != found.digest) return nullptr;
  Font font;
  if (!font.parse(std::span(reinterpret_cast<const std::uint8_t*>(bytes->data()), bytes->size())))
    return nullptr;
  // Only a font that has been read and parsed may push another out. The one with the lowest use
  // stamp goes: of stamps 7, 3 and 9, with 3 protected, the font stamped 7 is evicted.
  if (fonts.size() >= kMaxStoredFonts) {
    const std::string* victim = nullptr;
    std::uint64_t oldest = 0;
    for (const auto& [digest, unused] : fonts) {
      if (isProtected(protectedDigests, digest)) continue;
      const auto use = lastUse.find(digest);
      const std::uint64_t stamp = use == lastUse.end() ? 0 : use->second;
      if (victim == nullptr || stamp < oldest) {
        victim = &digest;
        oldest = stamp;
      }
    }
    if (victim == nullptr) return nullptr;
    // Copied because victim points at the key inside the fonts entry, which the last of the three
    // erases destroys.
    const std::string evicted = *victim;
    glyphCaches.erase(evicted);
    lastUse.erase(evicted);
    fonts.erase(evicted);
  }
  lastUse[found.digest] = ++useClock;
  return &fonts.emplace(found.digest, std::move(font)).first->second;
}

bool ShxFontLibrary::textToStrokes(std::string_view text, std::string_view spec,
                                   std::vector<StrokeSegment>& out, double wrapWidth,
                                   double lineAdvance) {
  out.clear();
  if (text.empty()) return true;
  if (spec.empty() || text.size() > kMaxTextBytes || !std::isfinite(wrapWidth) || wrapWidth < 0.0 ||
      wrapWidth > kMaxLayoutExtent) {
    return false;
  }
  // Without a comma the whole spec is the main font. A spec that starts with a comma leaves the
  // main font empty and draws with the big font alone.
  const std::size_t comma = spec.find(',');
  const std::string_view mainReference = spec.substr(0, comma);
  const std::string_view bigReference =
      comma == std::string_view::npos ? std::string_view() : spec.substr(comma + 1);
  // The files are looked up before the lock is taken, so a slow search does not keep other threads
  // from the stored fonts.
  const FoundFont mainFound = mainReference.empty() ? FoundFont{} : findFontFile(mainReference);
  const FoundFont bigFound = bigReference.empty() ? FoundFont{} : findFontFile(bigReference);
  if (mainFound.digest.empty() && bigFound.digest.empty()) return false;
  const std::vector<std::uint32_t> points = utf8ToCodePoints(text);
  if (points.empty()) return false;

  std::lock_guard lock(mutex);
  const std::string protectedDigests[] = {mainFound.digest, bigFound.digest};
  LoadedFont main{loadFont(mainFound, protectedDigests), nullptr, mainReference};
  LoadedFont big{loadFont(bigFound, protectedDigests), nullptr, bigReference};
  if (main.font == nullptr && big.font == nullptr) return false;
  for (const auto& [loaded, digest] :
       {std::pair{&main, &mainFound.digest}, std::pair{&big, &bigFound.digest}}) {
    if (digest->empty()) continue;
    auto& glyphs = glyphCaches[*digest];
    // Each character adds at most one glyph, so after this check a text of up to 16384 characters
    // cannot hit the limit in cachedGlyph. With 16000 glyphs cached, a text of 500 characters
    // would make 16500 and empties the cache first. It must happen before any glyph pointer is
    // taken.
    if (points.size() + glyphs.size() > kMaxCachedGlyphs) glyphs.clear();
    loaded->glyphs = &glyphs;
  }

  // All glyphs are resolved before any is placed, so an undrawable character ends the call early
  // and the segment total is known for the reserve below.
  std::vector<Placed> placed;
  placed.reserve(points.size());
  std::size_t segments = 0;
  for (const std::uint32_t c : points) {
    if (c == '\n' || c == '\r') {
      placed.push_back({nullptr, c == '\n'});
      continue;
    }
    const Glyph* glyph = glyphFor(c, main, big);
    if (glyph == nullptr) return false;
    segments += glyph->segments.size();
    if (segments > kMaxTextSegments) return false;
    placed.push_back({glyph, false});
  }

  const Font& metrics = main.font != nullptr ? *main.font : *big.font;
  // A font with above 8 and below 2 gets (8 + 2) * 10 / 8 = 12.5 units from line to line.
  const double advance = lineAdvance > 0.0
                             ? lineAdvance
                             : (metrics.above + metrics.below) * kCapHeightUnits / metrics.above;
  if (!std::isfinite(advance) || advance <= 0.0 || advance > kMaxLayoutExtent) return false;

  std::vector<StrokeSegment> strokes;
  strokes.reserve(segments);
  double x = 0.0;
  double y = 0.0;
  for (const Placed& p : placed) {
    if (p.glyph == nullptr) {
      if (p.lineFeed) {
        x = 0.0;
        y -= advance;
      }
      continue;
    }
    // The test x > 0 keeps a glyph wider than wrapWidth on the line it starts instead of leaving
    // an empty line before it. With wrapWidth 12 and advances of 5, the third glyph would end at
    // 15 and so starts the next line. Glyphs without an advance stay with the one before them.
    if (wrapWidth > 0.0 && x > 0.0 && p.glyph->advance > 0.0 && x + p.glyph->advance > wrapWidth) {
      x = 0.0;
      y -= advance;
    }
    for (const StrokeSegment& s : p.glyph->segments)
      strokes.push_back({s.x0 + x, s.y0 + y, s.x1 + x, s.y1 + y});
    x += p.glyph->advance;
  }
  out = std::move(strokes);
  return true;
}

bool ShxFontLibrary::shapeStrokes(std::string_view name, std::span<const std::string> files,
                                  std::vector<StrokeSegment>& out, std::string& file) {
  out.clear();
  file.clear();
  for (const std::string& candidate : files) {
    const FoundFont found = findFontFile(candidate);
    if (found.digest.empty()) continue;
    std::lock_guard lock(mutex);
    const std::string protectedDigests[] = {found.digest};
    const Font* font = loadFont(found, protectedDigests);
    const vector_text::Shape* shape = font != nullptr ? font->findShapeNamed(name) : nullptr;
    if (shape == nullptr) continue;
    // Set before the drawing is tried, so a shape that is defined but cannot be drawn still
    // reports its file. That failure ends the search; later files are not tried.
    file = candidate;
    Glyph glyph;
    if (!font->glyph(shape->code, glyph)) return false;
    // A font's shapes are drawn at its height above the baseline, a shape file's as defined.
    const double scale = font->hasShape(0) ? 1.0 / font->above : 1.0;
    for (StrokeSegment& s : glyph.segments)
      out.push_back({s.x0 * scale, s.y0 * scale, s.x1 * scale, s.y1 * scale});
    return true;
  }
  return false;
}

}  // namespace kv::shx
