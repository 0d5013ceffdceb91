// Imported curves kept as prototypes: the curve becomes the only component of a block definition
// of its own, shown through one instance at the identity placement, so the user works with the
// instance while the definition keeps the curve under a traceable source name. The SVG and the
// artwork importers share it, each with its own name prefix.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

namespace kv {

class Document;

struct CurvePrototype {
  std::uint32_t definitionId = 0;
  std::uint64_t instanceId = 0;
};

// Wraps curve entity `curveId`: definition "<prefix>_CURVE_<id>" (prefix "IMPORT" when empty)
// with source name `sourceName`, component "<prefix>_CURVE_SOURCE", instance named `sourceName`,
// and the curve flagged as not shown on its own. No result for an id that is not a live curve or
// when a block-model step is refused; steps already done stay (importers work on a scratch copy).
// Exceptions of the block model pass through.
std::optional<CurvePrototype> preserveCurvePrototype(Document& document, std::uint64_t curveId,
                                                     std::string_view prefix,
                                                     std::string sourceName);

}  // namespace kv
