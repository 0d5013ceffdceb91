// Root viewport mapping of the SVG import.
#include "exchange/svg/svg_viewport.h"

#include <algorithm>
#include <cmath>
#include <optional>
#include <stdexcept>
#include <string>

namespace kv {
namespace {

// The fallback size, applied to width and height separately when neither the attribute nor a
// viewBox supplies one.
constexpr double kA4WidthMm = 210.0;
constexpr double kA4HeightMm = 297.0;
constexpr double kMaxViewportMm = 1e12;

struct ViewBox {
  double x, y, width, height;
};

std::optional<ViewBox> readViewBox(const SvgAttributeMap& root) {
  // Attribute names arrive lower-cased, so the lookup must be in lower case too.
  const auto found = root.find("viewbox");
  if (found == root.end()) return std::nullopt;
  const std::vector<double> numbers = parseSvgNumberList(found->second);
  // Width and height become divisors in the mapping, so zero must be refused here.
  if (numbers.size() != 4 || !(numbers[2] > 0.0) || !(numbers[3] > 0.0))
    throw std::runtime_error("Invalid SVG viewBox");
  return ViewBox{numbers[0], numbers[1], numbers[2], numbers[3]};
}

bool isPreserveAspectRatioNone(const SvgAttributeMap& root) {
  const auto found = root.find("preserveaspectratio");
  if (found == root.end()) return false;
  std::string value(trimSvgWhitespace(found->second));
  std::transform(value.begin(), value.end(), value.begin(),
                 [](unsigned char c) { return static_cast<char>(std::tolower(c)); });
  return value == "none";
}

}  // namespace

SvgViewport svgViewportTransform(const SvgAttributeMap& root, SvgImportReport& report) {
  std::optional<double> width = svgRootLengthMm(root, "width");
  std::optional<double> height = svgRootLengthMm(root, "height");
  // Read even when both sizes are given, so a malformed viewBox fails the import in any case.
  const std::optional<ViewBox> box = readViewBox(root);
  // Each missing side is filled by itself from the box, taken as pixels: a box 96 wide gives 25.4
  // mm.
  if (!width && box) width = box->width * kSvgMmPerPx;
  if (!height && box) height = box->height * kSvgMmPerPx;
  if (!width) width = kA4WidthMm;
  if (!height) height = kA4HeightMm;
  const double w = *width;
  const double h = *height;
  if (w > kMaxViewportMm || h > kMaxViewportMm)
    throw std::runtime_error("SVG viewport exceeds safe CAD range");

  SvgViewport viewport;
  viewport.widthMm = w;
  viewport.heightMm = h;
  SvgMatrix& r = viewport.toMm;
  if (!box) {
    // SVG counts y downwards and the drawing upwards, so y is negated and shifted by the height:
    // the top edge lands at h.
    r = {kSvgMmPerPx, 0.0, 0.0, -kSvgMmPerPx, 0.0, h};
  } else {
    const double sx = w / box->width;
    const double sy = h / box->height;
    if (isPreserveAspectRatioNone(root)) {
      // Each axis fills the viewport. The box's top edge maps to h and its bottom edge to h - sy *
      // height = 0.
      r = {sx, 0.0, 0.0, -sy, -sx * box->x, h + sy * box->y};
    } else {
      // The smaller scale fits the whole box, and the spare room is halved on both sides. A 200 by
      // 100 mm viewport with box "0 0 100 100" has scales 2 and 1, so t = 1 and x runs from 50 to
      // 150.
      const double t = std::min(sx, sy);
      r = {t,
           0.0,
           0.0,
           -t,
           -t * box->x + (w - t * box->width) / 2.0,
           h - (h - t * box->height) / 2.0 + t * box->y};
      if (std::abs(sx - sy) > 1e-9)
        report.warnings.emplace_back(
            "SVG viewBox used default xMidYMid meet aspect-ratio mapping.");
    }
  }

  // The export's record of the drawing's lower-left corner puts the geometry back where it was.
  if (root.contains("data-kalvenor-origin-x") || root.contains("data-kalvenor-origin-y")) {
    const std::optional<double> x = parseSvgPlainNumber(root, "data-kalvenor-origin-x");
    const std::optional<double> y = parseSvgPlainNumber(root, "data-kalvenor-origin-y");
    if (x && y) {
      // Added to the translation part, which acts after scaling, so the origin is in millimetres.
      r.e += *x;
      r.f += *y;
      report.warnings.emplace_back("Kalvenor SVG CAD origin metadata restored.");
    } else {
      report.warnings.emplace_back("Malformed/incomplete Kalvenor SVG origin metadata ignored.");
    }
  }
  return viewport;
}

}  // namespace kv
