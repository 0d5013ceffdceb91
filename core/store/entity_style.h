// The 20-byte style carried by every entity record.
#pragma once

#include <cstdint>

namespace kv {

// Bits of EntityStyle::flags. Importers and generated geometry set further bits that are
// carried without being read here.
inline constexpr std::uint16_t kStyleColorByLayer = 0x0001;
inline constexpr std::uint16_t kStyleLinetypeByLayer = 0x0002;
// Inside a block the colour, or the linetype, is the placing insert's. The by-layer bit stays set
// beside it, as stored files have it; a colour by block that no insert replaced draws in the
// foreground colour 7.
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
  // The lineweight in the code lineweightCode gives it; 0, what every older style holds, is by
  // layer.
  std::uint8_t lineweight = 0;
  std::uint8_t reserved = 0;

  friend bool operator==(const EntityStyle&, const EntityStyle&) = default;
};

// The native file stores the style as these 20 bytes.
static_assert(sizeof(EntityStyle) == 20);

// Lineweights as DXF gives them (group 370): hundredths of a millimetre from 0 to
// kMaxLineweight, or one of these.
inline constexpr std::int16_t kLineweightByLayer = -1;
inline constexpr std::int16_t kLineweightByBlock = -2;
inline constexpr std::int16_t kLineweightDefault = -3;
inline constexpr std::int16_t kMaxLineweight = 211;

// The lineweights a drawing may name; another value read from a file stands for the next one up.
inline constexpr std::int16_t kStandardLineweights[] = {0,  5,   9,   13,  15,  18,  20,  25,
                                                        30, 35,  40,  50,  53,  60,  70,  80,
                                                        90, 100, 106, 120, 140, 158, 200, 211};

// The DXF value of a stored lineweight code, and the code of a DXF value: by layer 0, by block
// 1, default 2, a weight w 3 + w. A code or value out of range is by layer; a weight that is not
// standard is the next standard one up.
inline std::int16_t dxfLineweight(const EntityStyle& style) {
  const int code = style.lineweight;
  if (code == 1) return kLineweightByBlock;
  if (code == 2) return kLineweightDefault;
  if (code < 3 || code > 3 + kMaxLineweight) return kLineweightByLayer;
  return static_cast<std::int16_t>(code - 3);
}

inline std::uint8_t lineweightCode(std::int64_t dxfValue) {
  if (dxfValue == kLineweightByBlock) return 1;
  if (dxfValue == kLineweightDefault) return 2;
  if (dxfValue < 0) return 0;
  for (const std::int16_t weight : kStandardLineweights) {
    if (weight >= dxfValue) return static_cast<std::uint8_t>(3 + weight);
  }
  return static_cast<std::uint8_t>(3 + kMaxLineweight);
}

}  // namespace kv
