#include "exchange/svg/svg_text_lines.h"

#include <algorithm>
#include <memory>
#include <mutex>

#include "core/text/mtext_top_left.h"
#include "core/text/text_block_lines.h"
#include "platform/paths/executable_path.h"
#include "platform/text/text_layout.h"
#include "text/display_text.h"
#include "text/fonts/font_runtime.h"
#include "text/fonts/text_format_cache.h"

namespace kv {
namespace {

// One font collection and layout cache for every export of the process, loaded on first use.
struct SvgTextFonts {
  std::mutex mutex;
  ui::FontRuntime runtime;
  ui::TextFormatCache layouts;
  bool loaded = false;
};

SvgTextFonts& svgTextFonts() {
  static SvgTextFonts fonts;
  return fonts;
}

// The baseline of a layout's line below the text's insertion point, in text heights, as the
// screen puts it.
double heightsBelowInsertionPoint(double layoutBaseline, bool mtext) {
  return (layoutBaseline - ui::insertionPointDepth(mtext)) / ui::kTextLayoutHeight;
}

// Without the font files a text breaks only at its line feeds, its lines one pitch apart: an
// MTEXT's line spacing in text heights, else the main font's line height. An MTEXT's lines stand
// across its block (the box, else its longest line) by their estimated widths.
std::vector<SvgTextLine> fallbackLines(const std::string& text, bool mtext, double wrapHeights,
                                       double lineSpacing, std::uint8_t lineAlignment) {
  const double pitch = mtext && lineSpacing > 0.0
                           ? lineSpacing * ui::kTextLayoutHeight
                           : ui::kMainFontLineHeightEms * ui::kTextLayoutEmSize;
  const double firstBaseline = ui::insertionPointDepth(false);
  std::vector<SvgTextLine> lines;
  std::size_t index = 0;
  for (std::size_t start = 0; start <= text.size(); ++index) {
    std::size_t end = text.find('\n', start);
    if (end == std::string::npos) end = text.size();
    if (end > start) {
      const double baseline = firstBaseline + static_cast<double>(index) * pitch;
      lines.push_back(
          {text.substr(start, end - start), 0.0, heightsBelowInsertionPoint(baseline, mtext)});
    }
    start = end + 1;
  }
  const double share = !mtext                               ? 0.0
                       : lineAlignment == kTextLinesCentred ? 0.5
                       : lineAlignment == kTextLinesRight   ? 1.0
                                                            : 0.0;
  if (share == 0.0) return lines;
  double block = wrapHeights;
  for (const SvgTextLine& line : lines)
    block = std::max(block, estimatedTextWidth(line.text, 1.0));
  for (SvgTextLine& line : lines)
    line.x = share * (block - estimatedTextWidth(line.text, 1.0));
  return lines;
}

}  // namespace

std::vector<SvgTextLine> svgTextLines(std::string_view text, bool mtext, double wrapHeights,
                                      double lineSpacing, std::uint8_t lineAlignment) {
  const DisplayText display = prepareDisplayText(text, mtext);
  if (!display.valid) return {};
  SvgTextFonts& fonts = svgTextFonts();
  const std::lock_guard lock(fonts.mutex);
  if (!fonts.loaded) {
    fonts.loaded = true;
    if (fonts.runtime.initialize(executableDirectory()))
      fonts.layouts.reset(&fonts.runtime, nullptr);
  }
  const std::shared_ptr<const platform::TextLayout> layout =
      fonts.runtime.collection()
          ? fonts.layouts.acquire(display, mtext, static_cast<float>(wrapHeights),
                                  static_cast<float>(lineSpacing),
                                  ui::cadLineAlignment(lineAlignment), false)
          : nullptr;
  if (!layout) return fallbackLines(display.text, mtext, wrapHeights, lineSpacing, lineAlignment);

  std::vector<SvgTextLine> lines;
  for (const platform::LayoutLine& line : layout->lines()) {
    if (line.byteStart > display.text.size()) continue;
    std::string part = display.text.substr(line.byteStart, line.byteLength);
    // A wrapped line keeps the blank it broke at, and a paragraph its line feed.
    while (!part.empty() && (part.back() == '\n' || part.back() == ' '))
      part.pop_back();
    if (part.empty()) continue;
    lines.push_back({std::move(part), line.x / ui::kTextLayoutHeight,
                     heightsBelowInsertionPoint(line.baseline, mtext)});
  }
  return lines;
}

}  // namespace kv
