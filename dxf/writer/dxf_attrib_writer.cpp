/*
 * Turns the attribute values of one block instance into ATTRIB records closed by a SEQEND. The
 * block's tagged texts serve as prototypes: they supply position, height, angle and style, while
 * the instance supplies the wording, the visibility and an optional placement of its own.
 * Validation and writing each gather the prototypes afresh and match them by tag without regard to
 * ASCII case. Validation covers tags and finite placements; whether the resulting text frame can
 * be expressed in DXF is tested only during writing. The entity head cache carries the owner
 * handles through the writing.
 */
#include "dxf/writer/dxf_attrib_writer.h"

#include <algorithm>
#include <cmath>
#include <set>
#include <stdexcept>

#include "core/text/ascii_upper.h"
#include "document/document.h"
#include "dxf/dxf_attribute_flags.h"
#include "dxf/writer/dxf_entity_head.h"
#include "dxf/writer/dxf_group_writer.h"
#include "dxf/writer/dxf_names.h"

namespace kv {

namespace {

// Text axes shorter than this have collapsed.
constexpr double kMinTextAxis = 1e-12;
// Relative skew above this would need a sheared text frame.
constexpr double kMaxTextSkew = 1e-9;

// The result points into the given vector, so it holds only while that vector lives unchanged;
// null when no tag matches.
const AttdefPrototype* findPrototype(const std::vector<AttdefPrototype>& prototypes,
                                     const std::string& tag) {
  const std::string upper = asciiUpperCopy(tag);
  for (const AttdefPrototype& prototype : prototypes) {
    if (asciiUpperCopy(prototype.tag) == upper) return &prototype;
  }
  return nullptr;
}

bool isFinite(const AffineFunction2D& map) {
  return std::isfinite(map.tx) && std::isfinite(map.ty) && std::isfinite(map.m00) &&
         std::isfinite(map.m10) && std::isfinite(map.m01) && std::isfinite(map.m11);
}

}  // namespace

std::vector<AttdefPrototype> collectAttdefPrototypes(const BlockDefinition& block,
                                                     const Document& document) {
  std::vector<AttdefPrototype> prototypes;
  std::set<std::string> tags;
  for (const BlockComponent& component : block.components) {
    if (component.kind != kBlockComponentEntity || component.attributeTag.empty()) continue;
    // Tags are compared upper-cased, so "Room" and "ROOM" clash; findPrototype would only ever
    // reach the first of them.
    if (!isValidDxfName(component.attributeTag) ||
        !tags.insert(asciiUpperCopy(component.attributeTag)).second) {
      throw std::runtime_error("BLOCK " + block.name + ": invalid or duplicate ATTDEF tag");
    }
    const TextRecord* text = document.store.textRecord(component.entityId);
    if (text == nullptr || text->isMText) {
      throw std::runtime_error("BLOCK " + block.name +
                               ": ATTDEF requires a single-line TEXT prototype");
    }
    prototypes.push_back(
        {component.attributeTag, *text, document.store.entityStyleOrDefault(component.entityId)});
  }
  return prototypes;
}

// Throws std::runtime_error at the first value that fails. Without attributes it returns before
// the block's own definitions are looked at, so a bad ATTDEF is reported only for an instance that
// carries values.
void validateAttribsForDxf(const BlockDefinition& block, const Document& document,
                           std::span<const BlockAttributeValue> attributes) {
  if (attributes.empty()) return;
  const std::vector<AttdefPrototype> prototypes = collectAttdefPrototypes(block, document);
  std::set<std::string> tags;
  for (const BlockAttributeValue& attribute : attributes) {
    if (!isValidDxfName(attribute.tag) || !tags.insert(asciiUpperCopy(attribute.tag)).second) {
      throw std::runtime_error("BLOCK " + block.name +
                               ": invalid, multiline or duplicate ATTRIB value");
    }
    if (findPrototype(prototypes, attribute.tag) == nullptr) {
      throw std::runtime_error("BLOCK " + block.name +
                               ": ATTRIB has no matching ATTDEF: " + attribute.tag);
    }
    // The placement counts only when hasPlacement is set; otherwise its numbers are ignored.
    if (attribute.hasPlacement && !isFinite(attribute.placement))
      throw std::runtime_error("BLOCK " + block.name + ": non-finite ATTRIB transform");
  }
}

// Order and letter case matter here, unlike in the tag lookup: the same values listed in another
// order are unequal.
bool equalInstanceAttributes(std::span<const BlockAttributeValue> a,
                             std::span<const BlockAttributeValue> b) {
  if (a.size() != b.size()) return false;
  for (std::size_t i = 0; i < a.size(); ++i) {
    if (a[i].tag != b[i].tag || a[i].value != b[i].value ||
        a[i].hasPlacement != b[i].hasPlacement || a[i].invisible != b[i].invisible) {
      return false;
    }
    // Both sides have no placement at this point, so whatever their unused matrices hold must not
    // make them differ.
    if (!a[i].hasPlacement) continue;
    const AffineFunction2D& p = a[i].placement;
    const AffineFunction2D& q = b[i].placement;
    if (!(p.tx == q.tx && p.ty == q.ty && p.m00 == q.m00 && p.m10 == q.m10 && p.m01 == q.m01 &&
          p.m11 == q.m11)) {
      return false;
    }
  }
  return true;
}

void writeDxfAttribs(std::ostream& out, const BlockDefinition& block, const Document& document,
                     const AffineFunction2D& placement,
                     std::span<const BlockAttributeValue> attributes, DxfEntityHeadCache& cache) {
  if (attributes.empty()) return;
  const std::vector<AttdefPrototype> prototypes = collectAttdefPrototypes(block, document);
  for (const BlockAttributeValue& attribute : attributes) {
    const AttdefPrototype* prototype = findPrototype(prototypes, attribute.tag);
    if (prototype == nullptr) throw std::runtime_error("ATTRIB prototype missing");
    const AffineFunction2D frame = attribute.hasPlacement
                                       ? AffineFunction2D::compose(placement, attribute.placement)
                                       : placement;
    const double angle = prototype->text.rotation;
    // The text's own unit axes, turned by its rotation, are carried through the frame; their new
    // lengths are the scales along and across the text, and their directions show any shear or
    // mirroring.
    const Vec2 axisX = frame.applyLinear({std::cos(angle), std::sin(angle)});
    const Vec2 axisY = frame.applyLinear({-std::sin(angle), std::cos(angle)});
    const double lengthX = std::hypot(axisX.x, axisX.y);
    const double lengthY = std::hypot(axisY.x, axisY.y);
    // The dot product is zero for perpendicular axes. It is compared below with the product of the
    // lengths, or with 1 when that product is smaller.
    const double skew = std::fabs(axisX.x * axisY.x + axisX.y * axisY.y);
    // The negated comparisons also refuse NaN, and the cross product must be positive because a
    // mirrored frame turns it negative. These tests come before the record's first group, so a
    // refused attribute leaves no partial record of its own.
    if (!std::isfinite(lengthX) || !std::isfinite(lengthY) || !(lengthX > kMinTextAxis) ||
        !(lengthY > kMinTextAxis) || !(skew <= kMaxTextSkew * std::max(lengthX * lengthY, 1.0)) ||
        !(axisX.x * axisY.y - axisY.x * axisX.y > 0.0)) {
      throw std::runtime_error("BLOCK " + block.name +
                               ": sheared or mirrored ATTRIB requires an exact text-frame encoder");
    }
    const Vec2 insertion = frame.apply(prototype->text.position);
    if (!std::isfinite(insertion.x) || !std::isfinite(insertion.y))
      throw std::runtime_error("Non-finite ATTRIB insertion");

    writeDxfGroup(out, 0, "ATTRIB");
    // The head takes its owner from the cache, so the attribute owner is swapped in for this one
    // call and the previous handle is put back afterwards for whatever is written next.
    const std::string owner = cache.ownerHandle;
    if (!cache.attributeOwnerHandle.empty()) cache.ownerHandle = cache.attributeOwnerHandle;
    writeDxfEntityHead(cache, out, prototype->style);
    cache.ownerHandle = owner;
    writeDxfGroup(out, 100, "AcDbText");
    writeDxfReal(out, 10, insertion.x);
    writeDxfReal(out, 20, insertion.y);
    writeDxfReal(out, 30, 0.0);
    // Height follows the scale across the text and the width factor takes up the rest. With scales
    // of 4 along and 2 across, a text of height 2.5 and width factor 1 is written with height 5
    // and width factor 4 / 2 = 2.
    writeDxfReal(out, 40, lengthY * prototype->text.height);
    writeDxfReal(out, 41, lengthX / lengthY * prototype->text.slant.widthFactor);
    writeDxfGroup(out, 1, dxfTextValue(attribute.value));
    // The angle is read from the transformed axis, so it includes both the text's rotation and the
    // frame's.
    writeDxfReal(out, 50, std::atan2(axisX.y, axisX.x) * kDxfDegreesPerRadian);
    if (prototype->text.slant.obliqueAngle != 0.0)
      writeDxfReal(out, 51, prototype->text.slant.obliqueAngle * kDxfDegreesPerRadian);
    writeDxfGroup(out, 100, "AcDbAttribute");
    writeDxfGroup(out, 2, prototype->tag);
    // Visibility comes from the instance's value, not from the prototype.
    writeDxfInt(out, 70, attribute.invisible != 0 ? kDxfAttributeInvisible : 0);
  }
  // One SEQEND closes the whole run of ATTRIBs. Its handle, owner and subclass marker are written
  // only when the cache has a context to draw handles from.
  writeDxfGroup(out, 0, "SEQEND");
  if (cache.context) {
    writeDxfGroup(out, 5, cache.context->nextHandle());
    writeDxfGroup(out, 330, cache.attributeOwnerHandle);
    writeDxfGroup(out, 100, "AcDbEntity");
  }
  writeDxfGroup(out, 8, "0");
}

}  // namespace kv
