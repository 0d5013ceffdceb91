#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <limits>

#include "dxf/aci_color.h"
#include "dxf/decoded_dxf_entity.h"
#include "dxf/import/dxf_import_session.h"
#include "text/linetypes/builtin_linetypes.h"

namespace kv {

EntityStyle DxfImportSession::entityStyleFor(const DxfEntityProperties& properties) const {
  EntityStyle style;
  style.color = 0xFFFFFF;
  style.flags = kStyleColorByLayer | kStyleLinetypeByLayer;
  const auto layer = layerIds.find(properties.layer);
  style.layerId = layer == layerIds.end() ? 0 : static_cast<std::int32_t>(layer->second);

  if (properties.hasTrueColor) {
    style.color = properties.trueColor & 0xFFFFFFu;
    style.flags = kStyleLinetypeByLayer;
  } else if (properties.hasColorIndex) {
    // 256 (BYLAYER) shows the layer's colour; 0 (BYBLOCK) the insert's inside a block and the
    // foreground colour outside every block.
    const std::int64_t index = std::llabs(static_cast<std::int64_t>(properties.colorIndex));
    if (index == 0) style.flags |= kStyleColorByBlock;
    if (index >= 1 && index <= 255) {
      style.color = aciToRgb(static_cast<std::int32_t>(index));
      style.flags &= static_cast<std::uint16_t>(~kStyleColorByLayer);
      // The index, not the colour, says whether white is ACI 7, which prints black on paper,
      // and which plot-style entry applies.
      style.plotColorIndex = static_cast<std::uint8_t>(index);
    }
  }

  if (properties.linetype == "BYBLOCK") style.flags |= kStyleLinetypeByBlock;
  if (properties.linetype != "BYLAYER" && properties.linetype != "BYBLOCK") {
    if (const auto code = linetypeCodeByName(properties.linetype)) {
      style.flags &= static_cast<std::uint16_t>(~kStyleLinetypeByLayer);
      style.linetypeCode = static_cast<std::int16_t>(*code);
    }
  }

  const double scale = properties.linetypeScale;
  const bool usable = std::isfinite(scale) && scale > 1e-12;
  // Beyond the float range the conversion itself would be undefined.
  style.linetypeScale =
      usable ? static_cast<float>(std::min(scale, double{std::numeric_limits<float>::max()}))
             : 1.0f;
  style.lineweight = lineweightCode(properties.lineweight);
  if (properties.invisible) style.flags |= kStyleInvisible;
  if (properties.attributeValuesHidden) style.flags |= kStyleAttributeValuesHidden;
  return style;
}

}  // namespace kv
