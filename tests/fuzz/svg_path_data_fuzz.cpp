// libFuzzer target for SVG path data: any "d" value ends in subpaths or in one of the fixed
// messages; subpaths are never empty and never hold two points within 1e-12 in a row.
#include <cmath>
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <stdexcept>
#include <string>
#include <string_view>

#include "exchange/svg/svg_path_data.h"

namespace {

bool isKnownMessage(const std::string& message) {
  static const char* const kMessages[] = {
      "SVG path missing command",     "SVG close without subpath", "Missing SVG path parameter",
      "Missing L parameters",         "Missing H parameter",       "Missing V parameter",
      "Missing C parameters",         "Missing S parameters",      "Missing Q parameters",
      "Missing T parameters",         "Missing A parameters",      "SVG arc flags must be 0 or 1",
      "SVG path must begin with M/m", "Invalid SVG path number",
  };
  for (const char* known : kMessages)
    if (message == known) return true;
  constexpr std::string_view kUnsupported = "Unsupported SVG path command: ";
  return message.size() == kUnsupported.size() + 1 && message.starts_with(kUnsupported) &&
         message.back() >= 'A' && message.back() <= 'Z';
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  const std::string_view d(reinterpret_cast<const char*>(data), size);
  try {
    for (const kv::SvgSubpath& subpath : kv::parseSvgPathData(d)) {
      if (subpath.points.empty()) std::abort();
      for (std::size_t i = 1; i < subpath.points.size(); ++i) {
        const kv::Vec2 a = subpath.points[i - 1];
        const kv::Vec2 b = subpath.points[i];
        if (std::hypot(a.x - b.x, a.y - b.y) <= 1e-12) std::abort();
      }
    }
  } catch (const std::runtime_error& e) {
    if (!isKnownMessage(e.what())) std::abort();
  }
  return 0;
}
