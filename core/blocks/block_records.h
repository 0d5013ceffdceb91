// The records of the block model: definitions, their components, and placed instances.
#pragma once

#include <array>
#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "core/clip/xclip_boundary.h"
#include "core/geometry/affine_function.h"
#include "core/geometry/vec2.h"
#include "core/store/entity_style.h"

namespace kv {

struct CadEntitySource;

enum : std::uint8_t {
  kBlockComponentEntity = 0,
  kBlockComponentNestedInsert = 1,
};

// One attribute value of an insert; the placement is relative to the insert's placement.
struct BlockAttributeValue {
  std::string tag;
  std::string value;
  std::uint8_t hasPlacement = 0;
  AffineFunction2D placement;
  // 1 when the source drawing marks the value invisible (a title block's hidden fields): kept and
  // saved, but never drawn, picked or snapped to.
  std::uint8_t invisible = 0;
};

// Two strings kept in order; the block model stores, copies and saves them unread.
struct BlockTitleField {
  std::string first;
  std::string second;
};

struct BlockComponent {
  // Unique over all definitions of a tree.
  std::uint64_t componentId = 0;
  // kBlockComponentEntity or kBlockComponentNestedInsert; walks skip any other value.
  std::uint8_t kind = kBlockComponentEntity;
  // Entity components: the store entity shown.
  std::uint64_t entityId = 0;
  // Nested inserts: the definition placed (0 = none) and where.
  std::uint32_t definitionId = 0;
  AffineFunction2D placement;
  XclipBoundary clip;
  std::uint8_t locked = 0;
  std::string name;
  std::string handle;
  // Entity components: an attribute of the placing instance with this tag supplies the text.
  std::string attributeTag;
  // Nested inserts: their attribute values.
  std::vector<BlockAttributeValue> attributeValues;
  // Nested inserts: the insert's own layer, colour and linetype, which the content of the
  // placed definition on layer "0" or by block takes on.
  EntityStyle insertStyle;
  // Only sources of the spatial-metadata kind are accepted for texts.
  std::shared_ptr<const CadEntitySource> textSource;
};

struct BlockDefinition {
  // Never 0 in a tree.
  std::uint32_t id = 0;
  // May carry external-reference prefixes; empty and duplicate names are allowed.
  std::string name;
  // The entities the definition was made from.
  std::vector<std::uint64_t> memberEntityIds;
  std::vector<BlockComponent> components;
  // Cached local bounds: min x, min y, max x, max y; meaningful when boundsValid is 1.
  std::array<float, 4> bounds{0.0f, 0.0f, 0.0f, 0.0f};
  // Stored and saved with the definition; nothing in the block model reads them.
  std::array<float, 5> parameters{100.0f, 100.0f, 100.0f, 100.0f, 50.0f};
  std::uint8_t boundsValid = 0;
  std::uint8_t titleBlock = 0;
  std::string handle;
  // The base point's z as read from an exchange file; not saved in the native file.
  double baseZ = 0.0;
  Vec2 basePoint;
  std::uint8_t externalReference = 0;
  // 0 whenever externalReference is 0.
  std::uint8_t overlay = 0;
  // Empty whenever externalReference is 0.
  std::string referencePath;
  // For an anonymous variant of a dynamic block: the named definition it came from; 0 = none.
  std::uint32_t dynamicSourceDefinitionId = 0;
  // For a paper-space layout (a definition named "*Paper_Space" or "*Paper_SpaceN" that no insert
  // places): the name its tab shows, empty when its source named none, and its place among the
  // tabs.
  std::string layoutName;
  std::int32_t layoutTabOrder = 0;
};

struct BlockInstance {
  // Never 0 in a tree; a number space of its own, separate from entity ids.
  std::uint64_t instanceId = 0;
  // Creation sequence; stands in for the source handle when ordering.
  std::uint64_t sequence = 0;
  // Unique over the tree.
  std::uint64_t branch = 0;
  std::uint32_t definitionId = 0;
  // Relative to the parent instance's world placement, or to model space at top level.
  AffineFunction2D placement;
  std::uint64_t parentInstanceId = 0;
  // The nested-insert component of the parent's definition that this instance realises.
  std::uint64_t parentComponentId = 0;
  std::uint8_t locked = 0;
  std::string handle;
  std::vector<BlockTitleField> titleFields;
  std::vector<BlockAttributeValue> attributeValues;
  XclipBoundary clip;
  // Numeric handle of the insert in its source drawing, its draw-order key; 0 = none.
  std::uint64_t sourceHandle = 0;
  std::shared_ptr<const CadEntitySource> textSource;
  // A top-level instance: the insert's own layer, colour and linetype (nested instances take
  // their component's).
  EntityStyle insertStyle;
};

}  // namespace kv
