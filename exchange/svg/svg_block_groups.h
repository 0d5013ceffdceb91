// What the SVG export writes for the drawing's blocks: each block once for every way the inserts
// show it, as a group that each placement refers to, so that the file grows with the drawing's
// definitions and not with what their nesting expands to.
#pragma once

#include <array>
#include <cstdint>
#include <functional>
#include <optional>
#include <unordered_map>
#include <unordered_set>
#include <vector>

#include "core/geometry/aabb2.h"
#include "core/geometry/affine_function.h"
#include "core/geometry/vec2.h"

namespace kv {

class Document;
class GeometryStore;
struct BlockAttributeValue;
struct BlockInstance;

// One element of the page or of a group, in the coordinates of whatever holds it: an entity of
// the export's store, or a reference to a group whose origin lands at offset.
struct SvgPart {
  // 0 for a reference.
  std::uint64_t entityId = 0;
  // The index of the group referred to.
  std::uint32_t group = 0;
  Vec2 offset;
};

// The parts of the page or of a group in draw order, with what they cover.
struct SvgPartList {
  // The definition a group shows; 0 for the page.
  std::uint32_t definitionId = 0;
  std::vector<SvgPart> parts;
  Aabb2 bounds;
  bool holdsPoints = false;
};

// What the export keeps of an entity copy: the box it adds to the page and whether it is a
// point, or nothing when a layer filter leaves it out or it has no extent.
struct SvgKeptExtent {
  Aabb2 box;
  bool point = false;
};
using SvgKeepTest = std::function<std::optional<SvgKeptExtent>(std::uint64_t entityId)>;

// Groups made from the drawing's definitions, in an order where a group comes after every group
// it refers to. The copies they draw are added to the export's store, which starts as a copy of
// the drawing's.
class SvgBlockGroups {
 public:
  // No file of more than maxBytes is made: the references are counted as they are placed, each
  // at the fewest bytes one is written in, so that a drawing whose references alone pass that is
  // refused before its groups fill the memory.
  SvgBlockGroups(const Document& document, GeometryStore& store, SvgKeepTest keeps,
                 std::uint64_t maxBytes);

  // Appends what one top-level instance draws to the page, as the flattened drawing holds it:
  // nothing for an insert marked invisible; its copies in place where a reference could not
  // show it alike (content placed by nested instances of its own, a ray, whose reach depends on
  // the page, or a cycle of definitions); else a reference per run of its definition's
  // components and each attribute value in between.
  void placeInstance(const BlockInstance& instance, SvgPartList& page);

  // Every group made, empty ones included (nothing refers to those).
  const std::vector<SvgPartList>& groups() const { return groups_; }

 private:
  // What a definition's content holds at any depth, for the choices above.
  struct DefinitionFacts {
    // The nested levels below it.
    std::size_t height = 0;
    // Some member takes part of its style from the insert that places it.
    bool readsInsert = false;
    // A ray or a cycle of definitions lies below it.
    bool placedInPlace = false;
  };
  // A run of components without attributes, or one attribute component.
  struct Segment {
    std::uint32_t begin = 0;
    std::uint32_t end = 0;
    bool attribute = false;
  };
  // One way of showing a run: the definition and run, the style of the insert it shows (0 when
  // its content takes nothing from it), the depth it is walked at (-1 when its whole content is
  // shallow enough to show at any depth it stands at) and the linear part of its placement, as
  // bit patterns.
  struct GroupKey {
    std::uint32_t definitionId = 0;
    std::uint32_t segment = 0;
    std::uint32_t insertStyle = 0;
    std::int32_t depth = -1;
    std::array<std::uint64_t, 4> linear{};
    friend bool operator==(const GroupKey&, const GroupKey&) = default;
  };
  struct GroupKeyHash {
    std::size_t operator()(const GroupKey& key) const;
  };
  // The instance whose insert style a placement shows, the nested inserts below it on the way to
  // the placement, outermost first, and the number in groups' keys of the insert style they show
  // together: the content of the placement shows only that style.
  struct InsertContext {
    std::uint64_t instanceId = 0;
    std::uint32_t styleNumber = 0;
    std::vector<const EntityStyle*> nestedInserts;
  };

  // The context of the shown style numbered from its bytes, made on first use.
  const InsertContext& contextShowing(const EntityStyle& shown, const InsertContext& made);
  // The context a nested insert's content is shown in, under the one of the block holding it.
  const InsertContext& nestedContext(const InsertContext& outer, const BlockComponent& component);
  void measureDefinitions();
  const std::vector<Segment>& segmentsOf(std::uint32_t definitionId);
  void place(std::uint32_t definitionId, const AffineFunction2D& placement,
             const std::vector<BlockAttributeValue>* attributes, const InsertContext& context,
             std::size_t depth, SvgPartList& into);
  void placeAttribute(std::uint64_t entityId, const std::string& tag,
                      const AffineFunction2D& placement,
                      const std::vector<BlockAttributeValue>* attributes,
                      const InsertContext& context, SvgPartList& into);
  // The index of the group showing the run, made on first use.
  std::uint32_t groupFor(std::uint32_t definitionId, std::uint32_t segment,
                         const AffineFunction2D& linear, const InsertContext& context,
                         std::size_t depth);
  void expandInPlace(const BlockInstance& instance, SvgPartList& into);
  void addCopy(std::uint64_t copy, SvgPartList& into);

  const Document& document_;
  GeometryStore& store_;
  SvgKeepTest keeps_;
  std::uint64_t maxBytes_;
  std::uint64_t references_ = 0;
  std::unordered_map<std::uint32_t, DefinitionFacts> facts_;
  std::unordered_map<std::uint32_t, std::vector<Segment>> segments_;
  // Top-level instances some of whose nested inserts are instances of their own.
  std::unordered_set<std::uint64_t> withNestedInstances_;
  std::vector<SvgPartList> groups_;
  std::unordered_map<GroupKey, std::uint32_t, GroupKeyHash> groupIndex_;
  // Shown insert styles by their bytes, numbered from 1.
  std::unordered_map<std::string, InsertContext> insertStyles_;
};

}  // namespace kv
