// Steps of the DXF export that run before any file exists: sources, dimension styles, block
// names, nested instances, placements and an attribute dry run.
#include <algorithm>
#include <cmath>
#include <limits>
#include <ostream>
#include <stdexcept>
#include <streambuf>
#include <string>
#include <string_view>
#include <unordered_map>

#include "core/blocks/block_cycle_text.h"
#include "core/text/ascii_upper.h"
#include "document/document.h"
#include "dxf/writer/dxf_attrib_writer.h"
#include "dxf/writer/dxf_entity_head.h"
#include "dxf/writer/dxf_export_checks.h"
#include "dxf/writer/dxf_insert_writer.h"
#include "dxf/writer/dxf_names.h"
#include "dxf/writer/dxf_objects.h"
#include "dxf/writer/internal/dxf_export_plan.h"

namespace kv::internal {

namespace {

// Nested instances must repeat their component's placement to within this.
constexpr double kNestedPlacementTolerance = 1e-9;

// Swallows the attribute dry run.
class DiscardingBuffer final : public std::streambuf {
 protected:
  // Returning eof would tell the stream that the write failed; not_eof turns even an eof argument
  // into a value that means success.
  int_type overflow(int_type c) override { return traits_type::not_eof(c); }
  // Reports every character as written, so the stream stays good and the writers run as they would
  // on a real file.
  std::streamsize xsputn(const char*, std::streamsize count) override { return count; }
};

// Being noreturn, it lets the checks below use a pointer right after the line that refuses a null
// one.
[[noreturn]] void refuse(const std::string& message) {
  throw std::runtime_error(message);
}

constexpr std::string_view kPaperSpaceUpper = "*PAPER_SPACE";

// "*Paper_Space" and the names further layouts take ("*Paper_Space0", ...) in any letter case.
bool isPaperSpaceName(const std::string& upper) {
  // A prefix test, so "*PAPER_SPACE0" and also "*PAPER_SPACE_OLD" count as layouts. The argument
  // must already be upper-case.
  return upper.starts_with(kPaperSpaceUpper);
}

bool isEmpty(const BlockDefinition& definition) {
  return definition.components.empty() && definition.memberEntityIds.empty();
}

// Collects the definitions that some INSERT places, be it an instance in the drawing or a nested
// component. checkDefinitions uses it to refuse a placed layout and to keep a model-space block
// that is in use from being dropped.
std::unordered_set<std::uint32_t> referencedDefinitions(const BlockTree& blocks) {
  std::unordered_set<std::uint32_t> used;
  for (const BlockInstance& instance : blocks.instances())
    used.insert(instance.definitionId);
  for (const BlockDefinition& definition : blocks.definitions()) {
    for (const BlockComponent& component : definition.components) {
      if (component.kind != kBlockComponentEntity) used.insert(component.definitionId);
    }
  }
  return used;
}

// Checks the content of one definition and adds its entities to members. A nested INSERT must have
// its child before the attribute check, which takes the child by reference.
void checkComponents(const Document& document, const BlockDefinition& definition,
                     std::unordered_set<std::uint64_t>& members) {
  const std::string& name = definition.name;
  for (const BlockComponent& component : definition.components) {
    if (component.kind != kBlockComponentEntity) {
      const BlockDefinition* child = document.blocks.findDefinition(component.definitionId);
      if (child == nullptr) refuse("BLOCK " + name + " has a dangling nested INSERT");
      validateXclipForDxf(component.clip, "BLOCK " + name);
      validateAttribsForDxf(*child, document, component.attributeValues);
      continue;
    }
    if (!document.store.containsEntity(component.entityId))
      refuse("BLOCK " + name + " has missing prototype");
    // A set, because an entity may be listed both here and in memberEntityIds, or serve several
    // components.
    members.insert(component.entityId);
    // A component with an attribute tag is written as an ATTDEF, which needs the text of a TEXT
    // entity.
    if (!component.attributeTag.empty() && document.store.entityKind(component.entityId) !=
                                               static_cast<std::uint8_t>(EntityKind::kText)) {
      refuse("ATTDEF prototype is not TEXT in BLOCK " + name);
    }
    validateXclipForDxf(component.clip, "BLOCK " + name);
  }
}

// The layouts' names: each its own when it has one that no layout before it took (in any letter
// case), that is not model space's and that a group value can hold; the others the first free
// "LayoutN", none of which takes a name a layout has of its own.
std::vector<std::string> layoutNames(const std::vector<const BlockDefinition*>& sheets) {
  std::vector<std::string> names(sheets.size());
  // Holds upper-case names; starting with "MODEL" keeps a layout from taking the name of model
  // space.
  std::unordered_set<std::string> taken{"MODEL"};
  for (std::size_t i = 0; i < sheets.size(); ++i) {
    const std::string& own = sheets[i]->layoutName;
    // insert comes last, so a name turned down for being empty or broken over lines is not marked
    // as taken. Layouts "A1", "a1" and "" end as "A1", "Layout1" and "Layout2".
    if (!own.empty() && !hasDxfLineBreak(own) && taken.insert(asciiUpperCopy(own)).second)
      names[i] = own;
  }
  // A second pass, so that names of later layouts are already taken: "" followed by "Layout1"
  // gives "Layout2" and "Layout1".
  std::size_t next = 1;
  for (std::string& name : names) {
    while (name.empty()) {
      std::string candidate = "Layout" + std::to_string(next++);
      if (taken.insert(asciiUpperCopy(candidate)).second) name = std::move(candidate);
    }
  }
  return names;
}

// A layout that has no tab order of its own (0) follows those that have.
std::int64_t tabSortKey(const BlockDefinition& sheet) {
  // One more than the largest 32-bit order, which is why the key has 64 bits: a layout without an
  // order sorts behind even the highest one. Negative orders count as none.
  return sheet.layoutTabOrder > 0 ? sheet.layoutTabOrder
                                  : std::int64_t{std::numeric_limits<std::int32_t>::max()} + 1;
}

// The layouts take the names the file gives them, so a layout's block name is never refused: the
// active "*Paper_Space" (or, without one, the first layout by tab) is written inside the one
// paper-space block and every further layout, in tab order, gets the next "*Paper_SpaceN".
void planLayouts(const std::vector<BlockDefinition>& definitions,
                 const std::vector<std::uint32_t>& skipped,
                 const std::vector<std::uint32_t>& layouts, DxfExportPlan& plan) {
  // Points into definitions, which must not change while the plan is made.
  std::vector<const BlockDefinition*> sheets;
  for (const BlockDefinition& definition : definitions) {
    if (std::find(layouts.begin(), layouts.end(), definition.id) != layouts.end())
      sheets.push_back(&definition);
  }
  // Stable, so layouts with equal keys, such as several without an order, keep the order of the
  // document.
  std::stable_sort(sheets.begin(), sheets.end(),
                   [](const auto* a, const auto* b) { return tabSortKey(*a) < tabSortKey(*b); });
  const auto active = std::find_if(sheets.begin(), sheets.end(), [](const BlockDefinition* sheet) {
    // The whole name must match here, unlike in isPaperSpaceName: a "*Paper_Space0" is a layout
    // but not the active one by its name.
    return asciiUpperCopy(sheet->name) == kPaperSpaceUpper;
  });
  const std::uint32_t activeId =
      active != sheets.end() ? (*active)->id : (sheets.empty() ? 0 : sheets.front()->id);
  std::vector<std::string> names = layoutNames(sheets);
  std::unordered_map<std::uint32_t, std::string> blockNames;
  std::size_t further = 0;
  for (std::size_t i = 0; i < sheets.size(); ++i) {
    const bool isActive = sheets[i]->id == activeId;
    // Tabs are numbered anew without gaps: layouts with the orders 2, 5 and 0 get 1, 2 and 3.
    plan.layouts.push_back(
        {sheets[i]->id, isActive, std::move(names[i]), static_cast<std::int32_t>(i + 1)});
    // The counter moves only for layouts that are not active. With the active one second of three,
    // the first becomes "*Paper_Space0" and the third "*Paper_Space1".
    if (!isActive) blockNames[sheets[i]->id] = "*Paper_Space" + std::to_string(further++);
  }
  if (sheets.empty()) plan.layouts.push_back({0, true, "Layout1", 1});
  // Nothing is dropped or renamed, so the plan views the document's own definitions without a
  // copy. The document must then outlive the plan and keep its definitions unchanged.
  if (skipped.empty() && layouts.empty()) {
    plan.definitions = definitions;
    return;
  }
  for (const BlockDefinition& definition : definitions) {
    if (std::find(skipped.begin(), skipped.end(), definition.id) != skipped.end()) continue;
    if (definition.id == activeId) {
      plan.paperSpace = definition;
      continue;
    }
    const auto renamed = blockNames.find(definition.id);
    if (renamed == blockNames.end()) {
      plan.keptDefinitions.push_back(definition);
      continue;
    }
    // emplace_back returns the new copy, so the rename touches the plan and leaves the document as
    // it is.
    plan.keptDefinitions.emplace_back(definition).name = renamed->second;
    plan.layoutIds.insert(definition.id);
  }
  // Set after the last push_back, since growing the vector would leave the span on freed memory.
  // Moving the plan keeps the span valid, but a copy of the plan would still view the vector of
  // the original.
  plan.definitions = plan.keptDefinitions;
}

void checkDefinitions(const Document& document, DxfExportPlan& plan) {
  const std::vector<BlockDefinition>& definitions = document.blocks.definitions();
  // The names BLOCK_RECORD holds whatever the definitions are called: the two layouts. The
  // anonymous blocks of the DIMENSIONs take names no definition has.
  const std::unordered_set<std::string> reserved{"*MODEL_SPACE", "*PAPER_SPACE"};
  const std::unordered_set<std::uint32_t> used = referencedDefinitions(document.blocks);
  std::unordered_set<std::string> upperNames;
  upperNames.reserve(definitions.size());
  std::vector<std::uint32_t> skipped;
  std::vector<std::uint32_t> layouts;
  for (const BlockDefinition& definition : definitions) {
    // The made-up name, "KV_BLOCK_7" for id 7, only lets an unnamed definition pass through the
    // checks up to the one that refuses it for having no name.
    const std::string candidate =
        definition.name.empty() ? "KV_BLOCK_" + std::to_string(definition.id) : definition.name;
    const std::string upper = asciiUpperCopy(candidate);
    const bool layout = isPaperSpaceName(upper);
    if (layout) {
      if (used.contains(definition.id))
        refuse("BLOCK " + candidate + " is a paper-space layout; an INSERT cannot place it");
      layouts.push_back(definition.id);
    } else if (reserved.contains(upper)) {
      // The DXF import keeps a drawing's empty model-space block as a definition; the layout
      // is written anyway.
      if (upper == "*MODEL_SPACE" && isEmpty(definition) && !used.contains(definition.id)) {
        skipped.push_back(definition.id);
        continue;
      }
      refuse("BLOCK name missing, invalid or duplicated: " + candidate);
    }
    // Layouts are exempt because planLayouts gives them new block names. For the others insert
    // also catches names that differ only in letter case.
    if (!layout && (!isValidDxfName(candidate) || !upperNames.insert(upper).second)) {
      refuse("BLOCK name missing, invalid or duplicated: " + candidate);
    }
    if (candidate != definition.name)
      refuse("BLOCK has no name; refusing to change its identity implicitly");
    if (definition.externalReference &&
        (definition.referencePath.empty() || hasDxfLineBreak(definition.referencePath))) {
      refuse("XREF " + definition.name + " has no explicit source path");
    }
    for (const std::uint64_t member : definition.memberEntityIds) {
      // An id of 0 stands for no entity and is passed over.
      if (member != 0) plan.members.insert(member);
    }
    checkComponents(document, definition, plan.members);
  }
  // Comes after the loop, as the numbering of the layouts needs the full lists.
  planLayouts(definitions, skipped, layouts, plan);
}

bool placementsMatch(const AffineFunction2D& a, const AffineFunction2D& b) {
  const double differences[] = {a.tx - b.tx,   a.ty - b.ty,   a.m00 - b.m00,
                                a.m10 - b.m10, a.m01 - b.m01, a.m11 - b.m11};
  for (const double difference : differences) {
    // Written as a negated <= so that a NaN difference counts as a mismatch; a plain > would let
    // it pass.
    if (!(std::fabs(difference) <= kNestedPlacementTolerance)) return false;
  }
  return true;
}

// Compares exactly and point by point, so the same outline started at another corner counts as
// different.
bool sameClip(const XclipBoundary& a, const XclipBoundary& b) {
  if (a.state != b.state || a.inverted != b.inverted || a.polygon.size() != b.polygon.size())
    return false;
  for (std::size_t i = 0; i < a.polygon.size(); ++i) {
    if (!(a.polygon[i].x == b.polygon[i].x && a.polygon[i].y == b.polygon[i].y)) return false;
  }
  return true;
}

// A nested INSERT exists in the file once, inside the BLOCK that all placements of its parent
// share. An instance that differs from its component in definition, attributes, clip or placement
// therefore has no place to be written and is refused.
void checkNestedInstance(const BlockTree& blocks, const BlockInstance& instance) {
  const BlockInstance* parent = blocks.findInstance(instance.parentInstanceId);
  const BlockComponent* component = blocks.findComponent(instance.parentComponentId);
  if (parent == nullptr || component == nullptr ||
      component->definitionId != instance.definitionId) {
    refuse("Ad-hoc nested INSERT cannot be represented in shared DXF BLOCK definition");
  }
  if (!equalInstanceAttributes(instance.attributeValues, component->attributeValues) ||
      !sameClip(instance.clip, component->clip)) {
    refuse("Per-instance nested ATTRIB/XCLIP overrides require BLOCK specialization");
  }
  if (!placementsMatch(instance.placement, component->placement))
    refuse("Per-instance nested INSERT transform requires block specialization");
}

void checkInstances(const Document& document) {
  for (const BlockInstance& instance : document.blocks.instances()) {
    const BlockDefinition* definition = document.blocks.findDefinition(instance.definitionId);
    if (definition == nullptr) refuse("INSERT has missing definition");
    validateXclipForDxf(document.xclipForInstance(instance), "INSERT");
    validateAttribsForDxf(*definition, document, instance.attributeValues);
    // A parent id of 0 marks an instance placed directly in the drawing, which may have values of
    // its own.
    if (instance.parentInstanceId != 0) checkNestedInstance(document.blocks, instance);
  }
}

// Placements are judged as they are written: by their source's groups, else in the plane each
// insert stands in.
void checkPlacements(const BlockTree& blocks) {
  for (const BlockDefinition& definition : blocks.definitions()) {
    for (const BlockComponent& component : definition.components) {
      // An entity component is no INSERT and has no placement groups to prove.
      if (component.kind == kBlockComponentEntity) continue;
      const BlockDefinition* child = blocks.findDefinition(component.definitionId);
      if (child == nullptr) continue;
      const DxfInsertFrame frame = insertFrameForDxf(component.textSource, child->name);
      // An empty result means that the placement cannot be expressed in the groups of an INSERT,
      // as with shear. The frame must be the one made from the same source, since it decides how
      // the matrix is taken apart.
      if (!dxfInsertValues(component.placement, *child, frame)) {
        refuse(dxfInsertRefusal(
            *child, frame,
            "BLOCK " + definition.name + " has a singular or sheared nested INSERT"));
      }
    }
  }
  for (const BlockInstance& instance : blocks.instances()) {
    // Nested instances are covered by the loop above: checkNestedInstance has tied their placement
    // to that of their component.
    if (instance.parentInstanceId != 0) continue;
    const BlockDefinition* definition = blocks.findDefinition(instance.definitionId);
    if (definition == nullptr) refuse("BLOCK <missing> has a singular or sheared INSERT");
    const DxfInsertFrame frame = insertFrameForDxf(instance.textSource, definition->name);
    if (!dxfInsertValues(instance.placement, *definition, frame)) {
      refuse(dxfInsertRefusal(*definition, frame,
                              "BLOCK " + definition->name + " has a singular or sheared INSERT"));
    }
  }
}

// Any attribute the writing pass could not write fails here, before a file exists.
void dryRunAttributes(const Document& document) {
  // The real attribute writer runs against a stream that keeps nothing, so its exceptions surface
  // here without a second set of rules to maintain.
  DiscardingBuffer discard;
  std::ostream out(&discard);
  DxfEntityHeadCache cache(nullptr, &document.layers);
  for (const BlockDefinition& definition : document.blocks.definitions()) {
    for (const BlockComponent& component : definition.components) {
      if (component.kind == kBlockComponentEntity || component.attributeValues.empty()) continue;
      if (const BlockDefinition* child = document.blocks.findDefinition(component.definitionId))
        writeDxfAttribs(out, *child, document, component.placement, component.attributeValues,
                        cache);
    }
  }
  for (const BlockInstance& instance : document.blocks.instances()) {
    // A nested instance has the same attribute values as its component, which the first loop has
    // already tried.
    if (instance.parentInstanceId != 0 || instance.attributeValues.empty()) continue;
    if (const BlockDefinition* definition = document.blocks.findDefinition(instance.definitionId))
      writeDxfAttribs(out, *definition, document, instance.placement, instance.attributeValues,
                      cache);
  }
}

}  // namespace

// The order of the steps decides which refusal a document with several defects reports, and later
// steps build on earlier ones. Only checkDefinitions fills the plan; the other steps either pass
// or throw.
DxfExportPlan validateDxfExport(const Document& document) {
  const BlockTree& blocks = document.blocks;
  for (const BlockDefinition& definition : blocks.definitions()) {
    for (const BlockComponent& component : definition.components) {
      if (blocks.componentTransform3d(component.componentId))
        refuse("3D nested INSERT source requires native KVBIN preservation");
    }
  }
  for (const BlockInstance& instance : blocks.instances()) {
    if (blocks.instanceTransform3d(instance.instanceId))
      refuse("3D INSERT source requires native KVBIN preservation");
  }
  document.checkDxfExportSources();
  document.collectDxfDimStyles(document.dimStyleTable);
  // After the source check, which proved every OLE payload's layout.
  checkDxfLineBreaks(document);
  checkDxfDimensionPoints(document);
  // Comes before the steps that work with nested definitions, so those can take the graph as free
  // of cycles. An empty text means no defect was found.
  const std::string graphDefect = blockGraphDefectText(blocks, blocks.definitionGraphDefect());
  if (!graphDefect.empty())
    refuse("Cannot export cyclic/invalid BLOCK definition graph: " + graphDefect);
  DxfExportPlan plan;
  // Refuses nested INSERTs without a definition, and checkInstances does so for placed ones, so
  // the look-ups in the two steps after them find what they need.
  checkDefinitions(document, plan);
  checkInstances(document);
  checkPlacements(blocks);
  dryRunAttributes(document);
  return plan;
}

}  // namespace kv::internal
