// One decoded DXF entity run: its outcome, common properties and geometry for materialising.
#pragma once

#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <variant>
#include <vector>

#include "core/curve/nurbs_curve.h"
#include "core/geometry/vec2.h"
#include "core/geometry/vec3.h"
#include "core/store/dimension_metadata.h"
#include "core/store/surface_material.h"
#include "core/store/text_slant.h"
#include "dxf/dxf_attribute_flags.h"
#include "dxf/dxf_group.h"
#include "dxf/dxf_property_db.h"

namespace kv {

struct CadEntitySource;

enum class DecodedDxfStatus : std::uint8_t {
  kSkipped = 0,      // VERTEX or SEQEND run, or a row beyond the property columns: nothing made
  kGeometry = 1,     // geometry decoded (alternatives 1 to 7, 9 and 10)
  kInsert = 2,       // INSERT decoded (alternative 8)
  kUnsupported = 3,  // refused; the message says why
  kQuarantined = 4,  // the run could not be decoded at all
};

// The properties every entity shares, read from the run's first record.
struct DxfEntityProperties {
  std::string layer = "0";  // upper-cased
  std::string handle;
  bool hasTrueColor = false;
  std::uint32_t trueColor = 0;  // 0x00RRGGBB
  bool hasColorIndex = false;
  std::int32_t colorIndex = 256;
  std::string linetype = "BYLAYER";  // upper-cased
  double linetypeScale = 1.0;
  // Group 370: hundredths of a millimetre, or by layer (-1), by block (-2) or default (-3).
  std::int64_t lineweight = -1;
  // Group 60 is 1: kept but not shown.
  bool invisible = false;
  // An ATTDEF that its block's inserts fill in, whose values they start invisible.
  bool attributeValuesHidden = false;
};

// Coordinates, lengths, widths and spacings below are millimetres; angles are radians.

struct DxfLineGeometry {
  Vec2 start;
  Vec2 end;
};

struct DxfPointGeometry {
  Vec2 position;
};

struct DxfTextGeometry {
  Vec2 position;
  std::string text;
  double height = 0.0;
  double rotation = 0.0;
  std::string style;
  bool isMText = false;
  double width = 0.0;              // an MTEXT's box
  double lineSpacing = 1.2;        // between baselines in text heights
  TextSlant slant;                 // a TEXT's, an ATTRIB's or an ATTDEF's
  std::uint8_t lineAlignment = 0;  // an MTEXT's, as mtextLineAlignment gives it
  std::uint8_t attachmentRow = 0;  // an MTEXT's, as mtextAttachmentRow gives it
  // ATTRIB and ATTDEF: the tag as written and the flags (kDxfAttributeInvisible...); empty and 0
  // for other texts.
  std::string attributeTag;
  std::int32_t attributeFlags = 0;
};

struct DxfPathVertex {
  Vec2 point;
  double bulge = 0.0;
  double startWidth = 0.0;
  double endWidth = 0.0;
};

struct DxfPathGeometry {
  std::vector<Vec2> points;
  std::uint8_t closed = 0;
  std::uint8_t kind = 3;  // 2 polyline, 3 curve
  std::vector<DxfPathVertex> vertices;
  std::optional<NurbsCurveData> nurbs;
  std::shared_ptr<const CadEntitySource> source;  // may be empty
};

struct DxfMultilineGeometry {
  std::vector<std::vector<Vec2>> paths;
  std::uint8_t closed = 0;
  std::uint8_t kind = 2;
};

struct DxfAreaGeometry {
  std::vector<std::vector<Vec2>> loops;
  SurfaceMaterial material;
  std::shared_ptr<const CadEntitySource> source;  // an image's placement; may be empty
};

struct DxfDimensionGeometry {
  Vec2 firstPoint;
  Vec2 secondPoint;
  Vec2 locationPoint;
  std::uint8_t subtype = 0;
  double rotation = 0.0;
  std::string styleName;
  std::string textOverride;
  // The block that holds what the drawing shows of the dimension (group 2); may be empty.
  std::string blockName;
  // The dimension's own values for variables of its style, as DIMSTYLE groups (owned values).
  std::vector<DxfGroup> styleOverrides;
  DimensionMetadata metadata;
  // Group 11: where the file puts the middle of the text; a radial dimension's locationPoint.
  std::optional<Vec2> textMidpoint;
  // Where the block is drawn from (group 12, which moves a copied dimension's block).
  Vec2 blockOffset;
  // The style gives the two ends different arrowheads (metadata.arrowBlockName is the first's).
  bool arrowsDiffer = false;
};

// One ATTRIB that follows its INSERT, with its own properties; its text is placed in the
// INSERT's owner coordinates.
struct DxfInsertAttribute {
  DxfEntityProperties properties;
  DxfTextGeometry text;
};

// What one record shows as several plain entities of its layer, colour and linetype (a leader's
// lines, arrowheads and text), one entity per piece in order.
using DxfCompositePiece = std::variant<DxfPathGeometry, DxfAreaGeometry, DxfTextGeometry>;

// The placement of a block instance; materialisation composes it from these parts.
struct DxfInsertGeometry {
  std::shared_ptr<const CadEntitySource> source;  // may be empty
  std::string blockName;
  Vec2 position;
  double xScale = 1.0;
  double yScale = 1.0;
  double rotation = 0.0;
  Vec2 axisX{1.0, 0.0};
  Vec2 axisY{0.0, 1.0};
  std::int32_t columnCount = 1;
  std::int32_t rowCount = 1;
  double columnSpacing = 0.0;
  double rowSpacing = 0.0;
  std::vector<DxfInsertAttribute> attributes;
  // What the record draws beside its block (a multileader's lines, arrowheads and text), made
  // as plain entities of the record's style, in world coordinates.
  std::vector<DxfCompositePiece> pieces;
};

struct DxfCompositeGeometry {
  std::vector<DxfCompositePiece> pieces;
};

// A RAY, or an XLINE: a ray each way from its base. The base is in world millimetres, the
// direction as the file gives it; both keep their z for the save.
struct DxfRayGeometry {
  Vec3 base;
  Vec3 direction;
  bool bothWays = false;
};

// Consumers dispatch on index(), so the order of the alternatives is fixed.
using DecodedDxfGeometry =
    std::variant<std::monostate, DxfLineGeometry, DxfPointGeometry, DxfTextGeometry,
                 DxfPathGeometry, DxfMultilineGeometry, DxfAreaGeometry, DxfDimensionGeometry,
                 DxfInsertGeometry, DxfCompositeGeometry, DxfRayGeometry>;

struct DecodedDxfEntity {
  DxfEntityClass entityClass = DxfEntityClass::kDeferred;
  DecodedDxfStatus status = DecodedDxfStatus::kSkipped;
  std::string typeName;  // upper-cased type of the run's first record
  DxfEntityProperties properties;
  bool geometric = false;     // counts among the geometric runs in the recovery report
  bool approximated = false;  // drawn from an approximation (a SPLINE from its fit points)
  DecodedDxfGeometry geometry;
  std::string message;  // reason of a refusal, a quarantine or an approximation
};

}  // namespace kv
