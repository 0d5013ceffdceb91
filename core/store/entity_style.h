// The 20-byte style carried by every entity record.
#pragma once

#include <cstdint>

namespace kv {

// Bits of EntityStyle::flags. Importers and generated geometry set further bits that are
// carried without being read here.
inline constexpr std::uint16_t kStyleColorByLayer = 0x0001;
inline constexpr std::uint16_t kStyleLinetypeByLayer = 0x0002;
// Inside a block the colour, or the linetype, is the placing insert's. The by-layer bit stays set
// beside it, so an entity shown with no insert above it keeps its layer's.
inline constexpr std::uint16_t kStyleColorByBlock = 0x0004;
inline constexpr std::uint16_t kStyleLinetypeByBlock = 0x0008;
// Marked invisible by its source drawing: kept, so that a save writes it back, but never drawn,
// picked or snapped to. On an insert's own style it hides everything the insert places.
inline constexpr std::uint16_t kStyleInvisible = 0x0010;
// On an attribute definition: the values of new inserts start invisible. The definition never
// shows as itself, so nothing draws by this bit; a save writes it back.
inline constexpr std::uint16_t kStyleAttributeValuesHidden = 0x0020;
inline constexpr std::uint16_t kStyleNoPlotStyle = 0x0100;
// Fill rule of a filled surface: non-zero winding when 0x200 is set and 0x400 clear, even-odd
// otherwise (0x400 forces even-odd).
inline constexpr std::uint16_t kStyleFillNonZero = 0x0200;
inline constexpr std::uint16_t kStyleFillEvenOdd = 0x0400;
inline constexpr std::uint16_t kStyleNotEditable = 0x0800;
// The entity belongs to the definition of an external-reference block.
inline constexpr std::uint16_t kStyleXrefMember = 0x1000;
// The entity is a block component or hidden source geometry, shown only through its owner.
inline constexpr std::uint16_t kStyleNotShownAlone = 0x2000;
// A surface made from a HATCH or WIPEOUT, which object snaps pass over.
inline constexpr std::uint16_t kStyleNoObjectSnap = 0x4000;

struct EntityStyle {
  std::uint32_t color = 0xFFFFFF;  // 0xRRGGBB
  std::int32_t layerId = 0;
  std::uint16_t flags = kStyleColorByLayer | kStyleLinetypeByLayer;
  std::int16_t linetypeCode = 0;
  float linetypeScale = 1.0f;
  // ACI index selecting the plot-style entry; 0 derives it from color.
  std::uint8_t plotColorIndex = 0;
  // 1 on surfaces written by the shadow analysis, which erases them as a group.
  std::uint8_t generatedOutput = 0;
  std::uint8_t reserved[2] = {0, 0};

  friend bool operator==(const EntityStyle&, const EntityStyle&) = default;
};

// The native file stores the style as these 20 bytes.
static_assert(sizeof(EntityStyle) == 20);

}  // namespace kv
