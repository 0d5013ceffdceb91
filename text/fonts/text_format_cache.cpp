/*
 * Keeps two least-recently-used caches between CAD text and the layout library: layouts keyed by
 * display text, and glyph runs keyed by the raw CAD text. A text to draw is looked up by its raw
 * form first; on a miss it is prepared, looked up among the layouts, then shaped as a single line
 * or laid out in full. Both lookups share one scratch key, probe_, which the keeping methods copy,
 * so no other text may be probed between a failed lookup and the keeping. reset supplies the font
 * collection, without which nothing new is made.
 */
#include "text/fonts/text_format_cache.h"

#include <algorithm>
#include <cmath>
#include <vector>

#include "core/hash/fnv1a.h"
#include "text/fonts/program_font_files.h"

namespace kv::ui {
namespace {

constexpr double kMaxWrapWidth = 1048575.0;  // text heights
constexpr double kMinWrappedWidth = 0.64;
// What a layout costs beyond its text, as estimated for the memory bound.
constexpr std::uint64_t kLayoutOverheadBytes = 2112;
// What a drawn text kept costs beyond its key's text and its runs: the map's and the recency
// list's nodes and the runs' own.
constexpr std::uint64_t kDrawnTextOverheadBytes = 192;

std::uint64_t drawnTextCost(const std::string& keyText,
                            const std::vector<platform::GlyphRun>& runs) {
  std::uint64_t cost = keyText.capacity() + kDrawnTextOverheadBytes;
  for (const platform::GlyphRun& run : runs) {
    cost += sizeof(platform::GlyphRun) + run.glyphs.capacity() * sizeof(run.glyphs[0]) +
            run.advances.capacity() * sizeof(run.advances[0]) +
            run.offsets.capacity() * sizeof(run.offsets[0]);
  }
  return cost;
}

std::uint64_t utf16Length(const DisplayText& text) {
  std::uint64_t length = 0;
  for (const DisplayTextRun& run : text.runs)
    length += run.utf16Length;
  return length;
}

// The osifont runs as byte ranges of the text.
std::vector<platform::FamilyRange> technicalRanges(const DisplayText& text) {
  std::vector<platform::FamilyRange> ranges;
  std::size_t start = 0;
  for (const DisplayTextRun& run : text.runs) {
    if (run.font == DisplayFontClass::Osifont)
      ranges.push_back({start, run.utf8.size(), std::string(kTechnicalFamily)});
    // Runs in other fonts advance the offset too: a 3-byte main-font run followed by a 2-byte
    // osifont run gives a range at 3 of length 2.
    start += run.utf8.size();
  }
  return ranges;
}

}  // namespace

std::uint32_t layoutWidthKey(float wrapWidth) {
  if (!std::isfinite(wrapWidth) || wrapWidth <= 0.0f) return 0;
  // The cap keeps the product at or below 1048575 * 1024 = 1073740800, which fits 32 bits; 2.5
  // heights become 2560.
  const double key = std::round(std::min<double>(wrapWidth, kMaxWrapWidth) * 1024.0);
  // A tiny positive width such as 0.0001 rounds to 0, which would read as no width at all, so it
  // is raised to 1.
  return std::max<std::uint32_t>(static_cast<std::uint32_t>(key), 1);
}

// Folds all five fields that operator== compares into the text's hash; a collision costs only
// extra comparisons, as the map still tests equality.
std::size_t TextFormatCache::KeyHash::operator()(const LayoutKey& key) const {
  std::uint64_t hash = fnv1a64(key.text);
  hash = (hash ^ key.multiline) * kFnv1a64Prime;
  hash = (hash ^ key.widthKey) * kFnv1a64Prime;
  hash = (hash ^ key.pitchKey) * kFnv1a64Prime;
  hash = (hash ^ static_cast<std::uint8_t>(key.alignment)) * kFnv1a64Prime;
  return static_cast<std::size_t>(hash);
}

void TextFormatCache::reset(const FontRuntime* runtime, TextRenderStats* stats) {
  layouts_.clear();
  recency_.clear();
  estimatedBytes_ = 0;
  drawnTexts_.clear();
  drawnRecency_.clear();
  drawnBytes_ = 0;
  // The shaper was built from the old collection, so it goes before collection_ is replaced.
  shaper_.reset();
  baseFormat_.reset();
  createdInWindow = 0;
  collection_ = runtime ? runtime->collection() : nullptr;
  stats_ = stats;
  hasOsifont_ = collection_ && collection_->hasFamily(kTechnicalFamily);
}

// Pitch and alignment are forced to fixed values for single-line text, so calls that differ only
// in those share one entry. The returned reference is to probe_ itself and changes with the next
// call.
const TextFormatCache::LayoutKey& TextFormatCache::probeKey(std::string_view text, bool multiline,
                                                            float wrapWidth, float linePitch,
                                                            platform::LineAlignment alignment) {
  probe_.text.assign(text);
  probe_.multiline = static_cast<std::uint8_t>(multiline ? 1 : 0);
  probe_.widthKey = layoutWidthKey(wrapWidth);
  probe_.pitchKey = multiline ? layoutWidthKey(linePitch) : 0;
  probe_.alignment = multiline ? alignment : platform::LineAlignment::Left;
  return probe_;
}

// A refused request still counts as a miss. With a budget of 128 the 129th limited request in a
// window is refused, while unlimited ones neither check nor advance createdInWindow.
bool TextFormatCache::admitCreation(bool limitCreation) {
  count(&TextRenderStats::miss);
  if (!limitCreation) return true;
  if (createdInWindow >= creationBudget) {
    count(&TextRenderStats::deferred);
    return false;
  }
  ++createdInWindow;
  return true;
}

bool TextFormatCache::ensureBaseFormat() {
  if (!baseFormat_ && collection_) {
    baseFormat_ =
        platform::TextLayoutSpec{std::string(kMainDisplayFamily), kTextLayoutEmSize, "ko-kr"};
    count(&TextRenderStats::fmt);
  }
  return baseFormat_.has_value();
}

std::shared_ptr<const platform::TextLayout> TextFormatCache::acquire(
    const DisplayText& text, bool multiline, float wrapWidth, float linePitch,
    platform::LineAlignment alignment, bool limitCreation) {
  if (!text.valid) return nullptr;
  if (const auto found =
          layouts_.find(probeKey(text.text, multiline, wrapWidth, linePitch, alignment));
      found != layouts_.end()) {
    count(&TextRenderStats::hit);
    recency_.splice(recency_.begin(), recency_, found->second.position);
    return found->second.layout;
  }
  // Admission comes first, so a request without fonts also counts a miss and, when limited, spends
  // budget. Neither call touches probe_, which makeLayout reads next.
  if (!admitCreation(limitCreation) || !ensureBaseFormat()) return nullptr;
  return makeLayout(text);
}

std::shared_ptr<const platform::TextLayout> TextFormatCache::makeLayout(const DisplayText& text) {
  LayoutKey key = probe_;
  std::shared_ptr<const platform::TextLayout> layout = createLayout(text, key);
  if (!layout) return nullptr;
  count(&TextRenderStats::layout);
  const std::uint64_t cost = key.text.capacity() + 2 * utf16Length(text) + kLayoutOverheadBytes;
  recency_.push_front(key);
  layouts_.emplace(std::move(key), Entry{layout, cost, recency_.begin()});
  estimatedBytes_ += cost;
  // The local pointer keeps the layout alive for the caller even if trimming drops this very entry
  // for costing more than the whole bound.
  trimLayouts();
  return layout;
}

TextFormatCache::DrawnText TextFormatCache::acquireDrawnText(std::string_view cadText, bool mtext,
                                                             float wrapWidth, float linePitch,
                                                             platform::LineAlignment alignment,
                                                             bool limitCreation) {
  if (const auto found =
          drawnTexts_.find(probeKey(cadText, mtext, wrapWidth, linePitch, alignment));
      found != drawnTexts_.end()) {
    count(&TextRenderStats::hit);
    drawnRecency_.splice(drawnRecency_.begin(), drawnRecency_, found->second.position);
    return found->second.drawn;
  }
  const DisplayText display = prepareDisplayText(cadText, mtext);
  DrawnText drawn{display.valid, display.missingCodePoints, nullptr};
  if (!display.valid) return drawn;
  drawn.runs = runsOf(display, mtext, wrapWidth, linePitch, alignment, limitCreation);
  // Null runs are not kept, so a text put off by the budget is tried again on a later call.
  if (drawn.runs) {
    // runsOf left the display text's key in probe_, so the CAD text's key is put back before
    // keepDrawnText copies it.
    probeKey(cadText, mtext, wrapWidth, linePitch, alignment);
    keepDrawnText(drawn);
  }
  return drawn;
}

std::shared_ptr<const std::vector<platform::GlyphRun>> TextFormatCache::runsOf(
    const DisplayText& text, bool multiline, float wrapWidth, float linePitch,
    platform::LineAlignment alignment, bool limitCreation) {
  if (const auto found =
          layouts_.find(probeKey(text.text, multiline, wrapWidth, linePitch, alignment));
      found != layouts_.end()) {
    count(&TextRenderStats::hit);
    recency_.splice(recency_.begin(), recency_, found->second.position);
    return found->second.layout->glyphRuns();
  }
  if (!admitCreation(limitCreation) || !ensureBaseFormat()) return nullptr;
  if (!multiline) {
    if (!shaper_) shaper_ = std::make_unique<platform::LineShaper>(*collection_, *baseFormat_);
    std::optional<std::vector<platform::GlyphRun>> runs = shaper_->shape(
        text.text, hasOsifont_ ? technicalRanges(text) : std::vector<platform::FamilyRange>{});
    // When shaping gives nothing, the text falls through to a full layout under the key still in
    // probe_, without a second charge to the budget.
    if (runs) {
      count(&TextRenderStats::layout);
      return std::make_shared<const std::vector<platform::GlyphRun>>(std::move(*runs));
    }
  }
  const std::shared_ptr<const platform::TextLayout> layout = makeLayout(text);
  return layout ? layout->glyphRuns() : nullptr;
}

void TextFormatCache::keepDrawnText(const DrawnText& drawn) {
  LayoutKey key = probe_;
  const std::uint64_t cost = drawnTextCost(key.text, *drawn.runs);
  drawnRecency_.push_front(key);
  drawnTexts_.emplace(std::move(key), DrawnEntry{drawn, cost, drawnRecency_.begin()});
  drawnBytes_ += cost;
  trimDrawnTexts();
}

std::shared_ptr<const platform::TextLayout> TextFormatCache::createLayout(const DisplayText& text,
                                                                          const LayoutKey& key) {
  platform::TextLayoutSpec spec = *baseFormat_;
  const double wrapHeights = key.widthKey / 1024.0;
  if (key.multiline && wrapHeights > 0.0) {
    spec.wrap = true;
    spec.maxWidth = std::max(wrapHeights * kTextLayoutHeight, kMinWrappedWidth);
  }
  // Pango spaces the lines by multiples of the font's own line height.
  if (key.pitchKey != 0) {
    // Heights times the capital height in ems give the pitch in ems, and dividing by the font's
    // 1.15 em line turns that into a multiple: a pitch of 1.15 em gives 1.
    spec.lineSpacing = key.pitchKey / 1024.0 * kCapHeightEms / kMainFontLineHeightEms;
  }
  spec.alignment = key.alignment;
  // Without osifont its runs stay in the main family, which shows them as missing glyphs.
  const std::vector<platform::FamilyRange> ranges =
      hasOsifont_ ? technicalRanges(text) : std::vector<platform::FamilyRange>{};
  return platform::TextLayout::create(*collection_, text.text, spec, ranges);
}

void TextFormatCache::trimLayouts() {
  while ((layouts_.size() > kMaxLayouts || estimatedBytes_ > kMaxEstimatedBytes) &&
         !recency_.empty()) {
    // The map and the list hold the same keys, so this lookup finds an entry and its result needs
    // no test.
    const auto found = layouts_.find(recency_.back());
    estimatedBytes_ -= std::min(estimatedBytes_, found->second.cost);
    layouts_.erase(found);
    recency_.pop_back();
  }
}

// Works as trimLayouts does, with bounds of 32768 texts and 32 MiB. Runs already handed out stay
// alive through their shared pointers.
void TextFormatCache::trimDrawnTexts() {
  while ((drawnTexts_.size() > kMaxDrawnTexts || drawnBytes_ > kMaxDrawnBytes) &&
         !drawnRecency_.empty()) {
    const auto found = drawnTexts_.find(drawnRecency_.back());
    drawnBytes_ -= std::min(drawnBytes_, found->second.cost);
    drawnTexts_.erase(found);
    drawnRecency_.pop_back();
  }
}

}  // namespace kv::ui
