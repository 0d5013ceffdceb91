// Text layouts for CAD text on screen, made once per distinct text, multiline flag and wrap width
// at an em size of 64 in the program's fonts, kept least recently used first, and made at most
// creationBudget times per scene draw for callers that ask for the limit. The glyph runs that draw
// a text are kept apart from its layout, for more texts than layouts: a screen of more texts than
// the layout cache holds draws them all again without laying any out.
#pragma once

#include <cstdint>
#include <list>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <unordered_map>
#include <vector>

#include "core/text/mtext_top_left.h"
#include "core/text/text_block_lines.h"
#include "platform/text/text_layout.h"
#include "text/display_text.h"
#include "text/fonts/font_runtime.h"
#include "text/fonts/text_render_stats.h"

namespace kv::ui {

// The layout's alignment of a text record's line alignment (kTextLinesLeft, kTextLinesCentred or
// kTextLinesRight; any other value is left).
inline platform::LineAlignment cadLineAlignment(std::uint8_t lineAlignment) {
  return lineAlignment == kTextLinesCentred ? platform::LineAlignment::Centre
         : lineAlignment == kTextLinesRight ? platform::LineAlignment::Right
                                            : platform::LineAlignment::Left;
}

inline constexpr double kTextLayoutEmSize = 64.0;
// Layout units per text height, the height of the text's capitals.
inline constexpr double kTextLayoutHeight = kTextLayoutEmSize * kCapHeightEms;
// The main font's own line height in ems, its ascent and descent.
inline constexpr double kMainFontLineHeightEms = 1.15;

// How far below the top of a text's layout its insertion point lies, in layout units: a TEXT
// stands on it with its first baseline, the main font's ascent of 0.92 em below the top; an
// MTEXT hangs from it by the tops of its first line's capitals.
constexpr double insertionPointDepth(bool mtext) {
  constexpr double ascent = 0.92 * kTextLayoutEmSize;
  return mtext ? ascent - kTextLayoutHeight : ascent;
}

// A wrap width or line pitch in text heights to 1/1024 of a height: 0 for none (not above 0 or
// not finite), else at least 1.
std::uint32_t layoutWidthKey(float wrapWidth);

class TextFormatCache {
 public:
  struct LayoutKey {
    std::string text;
    std::uint8_t multiline = 0;
    std::uint32_t widthKey = 0;
    std::uint32_t pitchKey = 0;  // the line pitch, quantised as the wrap width
    platform::LineAlignment alignment = platform::LineAlignment::Left;
    friend bool operator==(const LayoutKey&, const LayoutKey&) = default;
  };

  static constexpr std::size_t kMaxLayouts = 4096;
  static constexpr std::uint64_t kMaxEstimatedBytes = 64ull << 20;
  // A drawn text costs a fraction of its layout, so eight times as many texts stay drawn within
  // half the layouts' memory.
  static constexpr std::size_t kMaxDrawnTexts = 8 * kMaxLayouts;
  static constexpr std::uint64_t kMaxDrawnBytes = 32ull << 20;

  // A CAD text as the screen draws it.
  struct DrawnText {
    bool valid = false;                   // the display text is well-formed UTF-8
    std::uint64_t missingCodePoints = 0;  // the display text's, code points no font has
    // Its layout's glyph runs; null when it is not valid, there are no fonts, or the creation
    // budget is spent.
    std::shared_ptr<const std::vector<platform::GlyphRun>> runs;
  };

  // Empties the cache and takes the runtime's collection (none when runtime is null or has
  // none); the creation budget stays as it is.
  void reset(const FontRuntime* runtime, TextRenderStats* stats);

  // The layout of the display text, from the cache or made now; null when the text is not
  // valid, there are no fonts, or limitCreation is set and this window's budget is spent.
  // wrapWidth is the MTEXT wrap width in text heights (0 for none), linePitch the distance
  // between an MTEXT's baselines in text heights (0 for the font's own line height), alignment
  // where an MTEXT's lines stand across its block.
  std::shared_ptr<const platform::TextLayout> acquire(const DisplayText& text, bool multiline,
                                                      float wrapWidth, float linePitch,
                                                      platform::LineAlignment alignment,
                                                      bool limitCreation);

  // The CAD text drawn: its display text (prepareDisplayText(cadText, mtext)) with the runs of
  // acquire(display, mtext, ...)'s layout. Drawn texts are kept by the CAD text itself for up to
  // kMaxDrawnTexts texts, apart from the layouts, so a kept one is neither prepared nor laid out
  // again; one not kept counts and spends the budget as acquire does, and a single-line one is
  // then only shaped, without a layout.
  DrawnText acquireDrawnText(std::string_view cadText, bool mtext, float wrapWidth, float linePitch,
                             platform::LineAlignment alignment, bool limitCreation);

  std::size_t layoutCount() const { return layouts_.size(); }
  std::uint64_t estimatedBytes() const { return estimatedBytes_; }
  std::size_t drawnTextCount() const { return drawnTexts_.size(); }
  std::uint64_t drawnTextBytes() const { return drawnBytes_; }

  // The owner starts every scene draw with 128 and 0.
  std::uint64_t creationBudget = 128;
  std::uint64_t createdInWindow = 0;

 private:
  struct KeyHash {
    std::size_t operator()(const LayoutKey& key) const;
  };
  struct Entry {
    std::shared_ptr<const platform::TextLayout> layout;
    std::uint64_t cost = 0;
    std::list<LayoutKey>::iterator position;
  };
  struct DrawnEntry {
    DrawnText drawn;
    std::uint64_t cost = 0;
    std::list<LayoutKey>::iterator position;
  };

  // Fills probe_ with the key of these arguments, reusing its text's storage.
  const LayoutKey& probeKey(std::string_view text, bool multiline, float wrapWidth, float linePitch,
                            platform::LineAlignment alignment);
  // Counts a miss; false, counting it put off, when limitCreation is set and the budget is
  // spent, else spends one.
  bool admitCreation(bool limitCreation);
  // The spec every layout starts from, made with the first; false without fonts.
  bool ensureBaseFormat();
  // A new layout for the text under probe_'s key, kept.
  std::shared_ptr<const platform::TextLayout> makeLayout(const DisplayText& text);
  std::shared_ptr<const platform::TextLayout> createLayout(const DisplayText& text,
                                                           const LayoutKey& key);
  // The runs of the display text's layout, from the layouts kept, else shaped or laid out now.
  std::shared_ptr<const std::vector<platform::GlyphRun>> runsOf(const DisplayText& text,
                                                                bool multiline, float wrapWidth,
                                                                float linePitch,
                                                                platform::LineAlignment alignment,
                                                                bool limitCreation);
  void keepDrawnText(const DrawnText& drawn);
  void trimLayouts();
  void trimDrawnTexts();
  void count(std::uint64_t TextRenderStats::*counter) {
    if (stats_) ++(stats_->*counter);
  }

  const platform::PrivateFontCollection* collection_ = nullptr;
  TextRenderStats* stats_ = nullptr;
  std::optional<platform::TextLayoutSpec> baseFormat_;
  std::unique_ptr<platform::LineShaper> shaper_;  // made with baseFormat_
  std::unordered_map<LayoutKey, Entry, KeyHash> layouts_;
  std::list<LayoutKey> recency_;  // most recently used first
  std::uint64_t estimatedBytes_ = 0;
  // Keyed by the CAD text before prepareDisplayText.
  std::unordered_map<LayoutKey, DrawnEntry, KeyHash> drawnTexts_;
  std::list<LayoutKey> drawnRecency_;  // most recently used first
  std::uint64_t drawnBytes_ = 0;
  LayoutKey probe_;
  bool hasOsifont_ = false;
};

}  // namespace kv::ui
