// Block attributes of a DXF import: the attribute definitions of each block, the values the
// ATTRIBs of an INSERT give them, and the ATTRIBs no definition takes, as texts of their own.
#include <algorithm>
#include <cmath>
#include <exception>
#include <unordered_set>
#include <variant>

#include "core/blocks/attribute_tag.h"
#include "dxf/decode/dxf_entity_decoder.h"
#include "dxf/decoded_dxf_entity.h"
#include "dxf/import/dxf_import_session.h"
#include "dxf/internal/ascii_case.h"
#include "dxf/parsed_dxf.h"

namespace kv {
namespace {

// Types compare without regard to the case of ASCII letters.
bool equalsIgnoringCase(std::string_view a, std::string_view b) {
  // The form with both end iterators also compares lengths, so a type that is only a prefix of the
  // other does not match.
  return std::equal(a.begin(), a.end(), b.begin(), b.end(), [](char x, char y) {
    return dxf_internal::upperAscii(x) == dxf_internal::upperAscii(y);
  });
}

// A text with nothing to show or no usable height is never made (the decode keeps such texts
// in the recovery tree instead).
bool isUsableText(const DxfTextGeometry& text) {
  // The finite test is needed beside the sign test, since an infinite height is also greater than
  // zero.
  return !text.text.empty() && std::isfinite(text.height) && text.height > 0.0;
}

}  // namespace

// Goes through the block's runs in order and decodes only annotation runs whose first record is an
// ATTDEF. What it stores under blockKey serves both lookups below, so it has to run before any
// INSERT of the block is materialised. A block with no usable definition gets no entry, and the
// lookups then return null.
void DxfImportSession::findAttributeDefinitions(const std::string& blockKey,
                                                const ParsedDxfBlock& block) {
  std::vector<DxfAttributeDefinition> found;
  std::unordered_set<std::string> tags;
  const DxfPropertyDb& db = block.propertyDb;
  for (std::uint64_t run = 0; run < db.classes.size() && run < db.firsts.size(); ++run) {
    if (db.classes[run] != DxfEntityClass::kAnnotations || db.firsts[run] >= block.records.size())
      continue;
    if (!equalsIgnoringCase(block.records[db.firsts[run]].type, "ATTDEF")) continue;
    DecodedDxfEntity entity;
    try {
      entity =
          decodeDxfEntity(block.records, db, run, unitScale, DxfDecodeDetail::kForMaterializing);
    } catch (const std::exception&) {
      continue;  // the decode of the pass quarantines it
    }
    const auto* text = std::get_if<DxfTextGeometry>(&entity.geometry);
    if (entity.status != DecodedDxfStatus::kGeometry || text == nullptr ||
        text->attributeTag.empty() || (text->attributeFlags & kDxfAttributeConstant) != 0)
      continue;
    // An empty default value is usual; a height that places nothing is not.
    if (!std::isfinite(text->height) || text->height <= 0.0) continue;
    // The first run with a tag wins. The tag is claimed only after the checks above, so a constant
    // or unplaceable ATTDEF does not keep a later one from defining the same tag.
    if (!tags.insert(attributeTagKey(text->attributeTag)).second) continue;
    found.push_back({text->attributeTag,
                     run,
                     {text->position, text->rotation, text->height, text->slant.widthFactor}});
  }
  if (!found.empty()) attributeDefinitions[blockKey] = std::move(found);
}

// The pointer leads into the session's map and holds only until that block's entry is replaced or
// removed.
const DxfAttributeDefinition* DxfImportSession::attributeDefinition(std::string_view blockKey,
                                                                    std::string_view tag) const {
  const auto found = attributeDefinitions.find(blockKey);
  if (found == attributeDefinitions.end()) return nullptr;
  for (const DxfAttributeDefinition& definition : found->second)
    if (sameAttributeTag(definition.tag, tag)) return &definition;
  return nullptr;
}

const DxfAttributeDefinition* DxfImportSession::attributeDefinitionOfRun(std::string_view blockKey,
                                                                         std::uint64_t run) const {
  const auto found = attributeDefinitions.find(blockKey);
  if (found == attributeDefinitions.end()) return nullptr;
  for (const DxfAttributeDefinition& definition : found->second)
    if (definition.run == run) return &definition;
  return nullptr;
}

// Takes the ATTRIBs whose tag the block defines and skips the others, which looseAttributeTexts
// turns into texts. An ATTRIB therefore ends up on one side or the other, because both ask
// attributeDefinition.
std::vector<BlockAttributeValue> DxfImportSession::attributeValues(
    const DxfInsertGeometry& insert, const AffineFunction2D& firstCell) const {
  std::vector<BlockAttributeValue> values;
  for (const DxfInsertAttribute& attribute : insert.attributes) {
    const DxfAttributeDefinition* definition =
        attributeDefinition(insert.blockName, attribute.text.attributeTag);
    if (definition == nullptr) continue;
    BlockAttributeValue value;
    // The definition's spelling of the tag is kept, not the ATTRIB's, which may differ in letter
    // case.
    value.tag = definition->tag;
    value.value = attribute.text.text;
    const TextPlacement own{attribute.text.position, attribute.text.rotation, attribute.text.height,
                            attribute.text.slant.widthFactor};
    // Without a placement the value still goes in with its tag and text, and hasPlacement is left
    // as it was constructed.
    if (const auto placement = attributePlacement(firstCell, definition->text, own)) {
      value.hasPlacement = 1;
      value.placement = *placement;
    }
    values.push_back(std::move(value));
  }
  return values;
}

// The ids come back in the order of the INSERT's attributes, and it is all or nothing: one failing
// text takes the earlier ones with it.
std::vector<std::uint64_t> DxfImportSession::looseAttributeTexts(GeometryStore& store,
                                                                 const DxfInsertGeometry& insert,
                                                                 bool blockComponent) const {
  std::vector<std::uint64_t> ids;
  try {
    for (const DxfInsertAttribute& attribute : insert.attributes) {
      if (attributeDefinition(insert.blockName, attribute.text.attributeTag) != nullptr ||
          !isUsableText(attribute.text))
        continue;
      // The ATTRIB is wrapped as a decoded entity of its own, so that materializeEntity can make
      // it like any other text. It gets the ATTRIB's properties, not those of the INSERT.
      DecodedDxfEntity text;
      text.status = DecodedDxfStatus::kGeometry;
      text.typeName = "ATTRIB";
      text.properties = attribute.properties;
      text.geometry = attribute.text;
      const std::vector<std::uint64_t> made =
          materializeEntity(store, text, AffineFunction2D{}, blockComponent);
      ids.insert(ids.end(), made.begin(), made.end());
    }
  } catch (...) {
    // materializeEntity takes back what the failing text had made, so only the texts finished
    // before it are left to erase here.
    for (const std::uint64_t id : ids)
      store.eraseEntity(id);
    throw;
  }
  return ids;
}

}  // namespace kv
