/*
 * Formats section properties that are already computed as one line joined by a shared separator,
 * and derives the multi-line label by cutting that finished line at the same separator, so the two
 * show the same values.
 */
#include "commands/runtime/section_moment_text.h"

#include <numbers>

#include "commands/editing/measurement.h"
#include "commands/runtime/number_text.h"

namespace kv {
namespace {

constexpr std::string_view kSeparator = " / ";

// Puts the separator in front, so a moment can follow an earlier part but cannot open the line.
std::string moment(const char* name, double value) {
  return std::string(kSeparator) + name + "=" + scientificNumberText(value, 6) + " mm^4";
}

}  // namespace

std::string sectionMomentText(const SectionProperties& p) {
  return "SECTIONMOMENT A=" + fixedNumberText(p.area, 3) + " mm^2" + std::string(kSeparator) +
         "C=(" + fixedNumberText(p.centroidX, 3) + "," + fixedNumberText(p.centroidY, 3) + ") mm" +
         moment("Ix", p.ix) + moment("Iy", p.iy) + moment("Ixy", p.ixy) + moment("Imax", p.imax) +
         moment("Imin", p.imin) + std::string(kSeparator) +
         "theta=" + fixedNumberText(p.angle * 180.0 / std::numbers::pi, 3) + " deg";
}

std::string sectionMomentLabel(const SectionProperties& properties) {
  std::string text = sectionMomentText(properties);
  for (std::size_t at = text.find(kSeparator); at != std::string::npos;
       at = text.find(kSeparator, at + 1)) {
    // The line feed holds no separator, so searching on from the next character still finds the
    // rest.
    text.replace(at, kSeparator.size(), "\n");
  }
  return text;
}

}  // namespace kv
