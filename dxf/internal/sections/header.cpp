// HEADER variables: drawing units, the measurement system, the two linetype scales and how points
// are drawn.
#include <cmath>

#include "dxf/dxf_numbers.h"
#include "dxf/internal/ascii_case.h"
#include "dxf/internal/sections/section_readers.h"
#include "dxf/parsed_dxf.h"

namespace kv::dxf_internal {
namespace {

// A scale of zero, a negative scale's sign or a text that is no number means the default.
double linetypeScale(std::string_view text) {
  const double value = std::fabs(parseDoubleOr(text, 1.0));
  return value > 1e-12 ? value : 1.0;
}

}  // namespace

std::size_t readHeaderVariable(const std::vector<DxfGroup>& groups, std::size_t i,
                               ParsedDxf& parsed) {
  if (i + 1 >= groups.size()) return i + 1;
  const std::string_view name = groups[i].value;
  const std::string_view next = groups[i + 1].value;
  if (equalsKeyword(name, "$INSUNITS")) {
    parsed.insunits = parseIntOr(next, 4);
  } else if (equalsKeyword(name, "$LTSCALE")) {
    parsed.ltscale = linetypeScale(next);
  } else if (equalsKeyword(name, "$CELTSCALE")) {
    parsed.celtscale = linetypeScale(next);
  } else if (equalsKeyword(name, "$PDMODE")) {
    parsed.pointDisplay.mode = parseIntOr(next, 0);
  } else if (equalsKeyword(name, "$PDSIZE")) {
    const double size = parseDoubleOr(next, 0.0);
    parsed.pointDisplay.size = std::isfinite(size) ? size : 0.0;
  } else if (equalsKeyword(name, "$DIMDEC")) {
    parsed.dimdec = parseIntOr(next, -1);
  } else if (equalsKeyword(name, "$MEASUREMENT")) {
    parsed.metric = parseIntOr(next, 0) == 1;
  } else {
    return i + 1;
  }
  return i + 2;
}

}  // namespace kv::dxf_internal
