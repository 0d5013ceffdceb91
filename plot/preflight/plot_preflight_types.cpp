/*
 * Matches layer names against rule keywords, caps the findings a review holds, and formats the
 * numbers shown in messages.
 */
#include "plot/preflight/plot_preflight_types.h"

#include <array>
#include <charconv>

#include "core/text/ascii_upper.h"

namespace kv {

bool PlotPreflightRule::matchesLayer(std::string_view upperLayerName) const {
  for (const std::string& keyword : keywords) {
    if (upperLayerName.find(asciiUpperCopy(keyword)) != std::string_view::npos) return true;
  }
  return false;
}

bool PlotPreflightReview::addFinding(PlotPreflightFinding finding, std::uint64_t maxFindings) {
  if (findings.size() >= maxFindings) {
    incomplete = true;
    return false;
  }
  findings.push_back(std::move(finding));
  return true;
}

std::string formatFixed3(double value) {
  // The longest finite double needs 314 characters here: a sign, 309 digits, the point and three
  // decimals. The conversion therefore cannot run out of room.
  std::array<char, 400> text{};
  const auto result =
      std::to_chars(text.data(), text.data() + text.size(), value, std::chars_format::fixed, 3);
  return std::string(text.data(), result.ptr);
}

}  // namespace kv
