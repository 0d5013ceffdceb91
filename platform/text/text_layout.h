// Laid-out text in the fonts of a private collection: the shaped glyph runs a painter fills.
#pragma once

#include <cstddef>
#include <functional>
#include <memory>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "platform/text/glyph_run.h"

typedef struct _PangoLayout PangoLayout;
typedef struct _PangoContext PangoContext;

namespace kv::platform {

class PrivateFontCollection;

// Where each line stands across the layout: against its left edge, in its middle or against its
// right edge. Without wrapping the layout is as wide as its longest line.
enum class LineAlignment : unsigned char { Left, Centre, Right };

struct TextLayoutSpec {
  std::string family;
  double emSize = 0.0;   // absolute size in layout units
  std::string language;  // a BCP 47 tag such as "ko-kr"
  // With wrap set, lines break between words at this width, a word wider than it standing alone
  // on its line, as CAD text wraps; without it lines are as long as their text.
  double maxWidth = 0.0;
  bool wrap = false;
  // Baselines this many of the font's line heights apart; 0 for the font's own line height.
  double lineSpacing = 0.0;
  LineAlignment alignment = LineAlignment::Left;
};

// Another family for a byte range of the text (whole UTF-8 sequences).
struct FamilyRange {
  std::size_t byteStart = 0;
  std::size_t byteLength = 0;
  std::string family;
};

struct LayoutBox {
  double x = 0.0, y = 0.0, width = 0.0, height = 0.0;
};

// One laid-out line: its bytes of the text, where it starts and its baseline, from the
// layout's top-left corner, y down.
struct LayoutLine {
  std::size_t byteStart = 0;
  std::size_t byteLength = 0;
  double x = 0.0;
  double baseline = 0.0;
};

class TextLayout {
 public:
  // Null when the text is not UTF-8 or a range lies outside it.
  static std::unique_ptr<TextLayout> create(const PrivateFontCollection& fonts,
                                            std::string_view utf8, const TextLayoutSpec& spec,
                                            std::span<const FamilyRange> familyRanges = {});
  ~TextLayout();
  TextLayout(const TextLayout&) = delete;
  TextLayout& operator=(const TextLayout&) = delete;

  // The wrap width, 0 when the layout does not wrap.
  double wrapWidth() const;
  // The logical box of all lines from the layout's top-left corner.
  LayoutBox logicalBox() const;
  // Where the character at a UTF-16 index of the text sits, from the layout's top-left corner:
  // x is its leading edge, y the top of its line, height the line's. The text's length gives the
  // place after its last character; an index inside a surrogate pair counts as the pair's start.
  // Nothing for an index beyond the text.
  std::optional<LayoutBox> characterBoxAtUtf16Index(std::size_t index) const;
  // The lines in order, wrapped ones included.
  std::vector<LayoutLine> lines() const;
  // Every glyph run of every line, in line order.
  void forEachGlyphRun(const std::function<void(const GlyphRun&)>& visit) const;
  // The same runs, shared: what draws the text can be kept after the layout is let go.
  const std::shared_ptr<const std::vector<GlyphRun>>& glyphRuns() const { return runs_; }

 private:
  TextLayout(PangoLayout* layout, std::vector<GlyphRun> runs)
      : layout_(layout), runs_(std::make_shared<const std::vector<GlyphRun>>(std::move(runs))) {}

  PangoLayout* layout_;
  // Read out of the layout once: a layout is drawn every frame and never changes.
  std::shared_ptr<const std::vector<GlyphRun>> runs_;
};

// The glyph runs TextLayout::create gives a text of one line, made without a layout: the text is
// only itemised and shaped, so a text that is only drawn skips the layout's line breaking and its
// line objects. A text that needs more is left to the layout.
class LineShaper {
 public:
  LineShaper(const PrivateFontCollection& fonts, const TextLayoutSpec& spec);
  ~LineShaper();
  LineShaper(const LineShaper&) = delete;
  LineShaper& operator=(const LineShaper&) = delete;

  // create(fonts, utf8, spec, familyRanges)'s runs; nothing when create refuses the text or it
  // needs a layout: a wrapping spec, a tab, line break or other control character, or text
  // running right to left.
  std::optional<std::vector<GlyphRun>> shape(std::string_view utf8,
                                             std::span<const FamilyRange> familyRanges) const;

 private:
  PangoContext* context_;
  bool wraps_;
};

}  // namespace kv::platform
