#include "exchange/svg/svg_text_lines.h"

#include <memory>
#include <mutex>

#include "platform/paths/executable_path.h"
#include "platform/text/text_layout.h"
#include "text/display_text.h"
#include "text/fonts/font_runtime.h"
#include "text/fonts/text_format_cache.h"

namespace kv {
namespace {

// NanumGothic's ascent and line height in ems, as the layout takes them from the font's
// horizontal header; used only when the font files cannot be loaded.
constexpr double kFallbackAscentEms = 0.92;
constexpr double kFallbackLineEms = 1.15;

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

// Where the top of the layout lies below the insertion point, in ems, as the screen puts it: a
// TEXT stands on the point, the top one em above it; an MTEXT hangs from it.
double layoutTopEms(bool mtext) {
  return mtext ? 0.0 : -1.0;
}

std::vector<SvgTextLine> fallbackLines(const std::string& text, bool mtext) {
  std::vector<SvgTextLine> lines;
  std::size_t index = 0;
  for (std::size_t start = 0; start <= text.size(); ++index) {
    std::size_t end = text.find('\n', start);
    if (end == std::string::npos) end = text.size();
    if (end > start) {
      lines.push_back({text.substr(start, end - start), 0.0,
                       layoutTopEms(mtext) + kFallbackAscentEms +
                           static_cast<double>(index) * kFallbackLineEms});
    }
    start = end + 1;
  }
  return lines;
}

}  // namespace

std::vector<SvgTextLine> svgTextLines(std::string_view text, bool mtext, double wrapEms) {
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
          ? fonts.layouts.acquire(display, mtext, static_cast<float>(wrapEms), false)
          : nullptr;
  if (!layout) return fallbackLines(display.text, mtext);

  std::vector<SvgTextLine> lines;
  for (const platform::LayoutLine& line : layout->lines()) {
    if (line.byteStart > display.text.size()) continue;
    std::string part = display.text.substr(line.byteStart, line.byteLength);
    // A wrapped line keeps the blank it broke at, and a paragraph its line feed.
    while (!part.empty() && (part.back() == '\n' || part.back() == ' '))
      part.pop_back();
    if (part.empty()) continue;
    lines.push_back({std::move(part), line.x / ui::kTextLayoutEmSize,
                     layoutTopEms(mtext) + line.baseline / ui::kTextLayoutEmSize});
  }
  return lines;
}

}  // namespace kv
