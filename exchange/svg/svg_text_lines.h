// The lines of a CAD text as the screen lays them out in the program's fonts: MTEXT codes
// resolved, paragraph breaks and wrapping at the MTEXT box, each line placed from the text's
// insertion point by the screen's size rule (the text height is the height of the capitals; a
// TEXT stands on its insertion point, an MTEXT hangs from it by its first capitals).
#pragma once

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

namespace kv {

// The family the SVG names for CAD text, with the technical family for the symbols it lacks.
inline constexpr char kSvgTextFontFamily[] = "NanumGothic, osifont";

struct SvgTextLine {
  std::string text;  // UTF-8
  // In text heights from the insertion point: along the baseline direction, and the baseline's
  // distance below the insertion point (negative above it).
  double x = 0.0;
  double down = 0.0;
};

// wrapHeights is the MTEXT box width in text heights, 0 for none; lineSpacing the distance
// between an MTEXT's baselines in text heights, 0 for the font's own line height; lineAlignment
// where an MTEXT's lines stand across its block (a text record's). The lines come from the
// program's font files beside the running program; without them the text breaks only at line
// feeds, its lines left-aligned. Empty lines are left out; a text that is not valid UTF-8 gives
// none.
std::vector<SvgTextLine> svgTextLines(std::string_view text, bool mtext, double wrapHeights,
                                      double lineSpacing, std::uint8_t lineAlignment);

}  // namespace kv
