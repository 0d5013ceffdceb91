// Placement of staged INSERTs and of the attributes that carry their own position.
#include "dwg/staging_reader/dwg_attribute_transform.h"

#include <cmath>
#include <optional>
#include <stdexcept>
#include <string>
#include <unordered_map>
#include <vector>

#include "core/blocks/attribute_placement.h"
#include "core/cad_source/text_source_frame.h"
#include "dwg/staging/dwg_staged_entity.h"
#include "dwg/staging/dwg_staging_document.h"

namespace kv {
namespace {

// Works out where an INSERT puts its block's contents, and how a definition's text must be moved
// to land on an attribute's own position. insertPlacementTransform builds the placement from small
// matrices made here, computeAttributeTransform hands it to attributePlacement together with both
// text frames, and indexDwgDefinitionTags runs that for the attributes whose tag has a definition.
// Tags are compared exactly, so matchDwgAttributeTags must have run first to give attributes the
// spelling of their definitions.
AffineFunction2D linear(double m00, double m10, double m01, double m11) {
  return {0.0, 0.0, m00, m10, m01, m11};
}

AffineFunction2D rotation(double angle) {
  const double c = std::cos(angle);
  const double s = std::sin(angle);
  // The arguments go column by column: the x axis maps to (c, s) and the y axis to (-s, c), so a
  // quarter turn sends (1, 0) to (0, 1).
  return linear(c, s, -s, c);
}

}  // namespace

AffineFunction2D insertPlacementTransform(const DwgStagedEntity& insert, Vec2 basePoint,
                                          Vec2 cellOffset) {
  const AffineFunction2D axes =
      linear(insert.axisX.x, insert.axisX.y, insert.axisY.x, insert.axisY.y);
  const AffineFunction2D oriented = AffineFunction2D::compose(axes, rotation(insert.rotation));
  const AffineFunction2D scaled =
      AffineFunction2D::compose(oriented, linear(insert.scaleX, 0.0, 0.0, insert.scaleY));
  const Vec2 offset = oriented.applyLinear(cellOffset);
  // Subtracting the scaled base point puts it on the insertion point: with base (10, 0), scale 2,
  // insertion (100, 0), unit axes, no rotation and no offset, tx is 100 - 20 = 80, and x = 10 maps
  // to 2 * 10 + 80 = 100.
  const Vec2 base = scaled.applyLinear(basePoint);
  AffineFunction2D result = scaled;
  result.tx = insert.firstPoint.x + offset.x - base.x;
  result.ty = insert.firstPoint.y + offset.y - base.y;
  return result;
}

bool computeAttributeTransform(const DwgStagedEntity& insert, Vec2 basePoint,
                               const DwgStagedEntity& definition, DwgStagedAttribute& attribute) {
  attribute.hasTransform = false;
  if (!attribute.hasPlacement || attribute.tag.empty()) return false;
  if (definition.type != 6 && definition.type != 7) return false;
  // The letters of both are as wide as their width factors say: the definition's in its source
  // fields, the attribute's staged with it.
  double definitionWidth = 1.0;
  try {
    definitionWidth = decodeTextSourceFrame(definition.source.get()).widthFactor;
  } catch (const std::runtime_error&) {
    // A source the store refuses later gives the letters no width of their own.
  }
  // The zero cell offset ties the attribute to the first cell of an arrayed INSERT.
  const std::optional<AffineFunction2D> t = attributePlacement(
      insertPlacementTransform(insert, basePoint, {0.0, 0.0}),
      {definition.firstPoint, definition.rotation, definition.height, definitionWidth},
      {attribute.position, attribute.rotation, attribute.height, attribute.widthFactor});
  if (!t) return false;
  attribute.transform = *t;
  attribute.hasTransform = true;
  return true;
}

void indexDwgDefinitionTags(DwgStagingDocument& document) {
  if (document.blocks.empty() || document.entities.empty()) return;
  std::vector<std::unordered_map<std::string, std::size_t>> tags(document.blocks.size());
  for (std::size_t i = 0; i < document.entities.size(); ++i) {
    const DwgStagedEntity& e = document.entities[i];
    if (e.ownerDefinition < 0 || static_cast<std::size_t>(e.ownerDefinition) >= tags.size()) {
      continue;
    }
    if (!e.attributeDefinition || e.attributeTag.empty()) continue;
    // The first definition of a tag wins. Indexes into the entity list are stored; they stay valid
    // because neither loop adds or removes an entity.
    tags[static_cast<std::size_t>(e.ownerDefinition)].try_emplace(e.attributeTag, i);
  }
  for (DwgStagedEntity& e : document.entities) {
    if (e.type != 8 || e.definitionIndex < 0 ||
        static_cast<std::size_t>(e.definitionIndex) >= tags.size()) {
      continue;
    }
    const auto& map = tags[static_cast<std::size_t>(e.definitionIndex)];
    const Vec2 base = document.blocks[static_cast<std::size_t>(e.definitionIndex)].basePoint;
    for (DwgStagedAttribute& a : e.attributes) {
      const auto found = map.find(a.tag);
      if (found == map.end()) {
        a.hasTransform = false;
        continue;
      }
      // The result can be dropped, since hasTransform already records it.
      computeAttributeTransform(e, base, document.entities[found->second], a);
    }
  }
}

}  // namespace kv
