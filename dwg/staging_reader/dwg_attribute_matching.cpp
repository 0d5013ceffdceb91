// Matches staged attributes to attribute definitions and keeps the unmatched ones as texts.
#include "dwg/staging_reader/dwg_attribute_matching.h"

#include <string>
#include <unordered_map>
#include <utility>
#include <vector>

#include "core/blocks/attribute_tag.h"
#include "dwg/staging/dwg_staging_document.h"

namespace kv {
namespace {

using DefinitionTags = std::vector<std::unordered_map<std::string, std::string>>;

bool ownsDefinition(const DefinitionTags& tags, std::int32_t index) {
  return index >= 0 && static_cast<std::size_t>(index) < tags.size();
}

// The tag of each block's attribute definitions by their compared form, the first of each.
DefinitionTags definitionTags(DwgStagingDocument& document) {
  DefinitionTags tags(document.blocks.size());
  for (DwgStagedEntity& e : document.entities) {
    if (!e.attributeDefinition || e.attributeTag.empty() ||
        !ownsDefinition(tags, e.ownerDefinition))
      continue;
    const auto [found, added] = tags[static_cast<std::size_t>(e.ownerDefinition)].try_emplace(
        attributeTagKey(e.attributeTag), e.attributeTag);
    if (!added) e.attributeDefinition = false;
  }
  return tags;
}

}  // namespace

void matchDwgAttributeTags(DwgStagingDocument& document) {
  const DefinitionTags tags = definitionTags(document);
  std::vector<DwgStagedEntity> texts;
  for (DwgStagedEntity& insert : document.entities) {
    if (!isType(insert, DwgStagedType::Insert) || insert.attributes.empty()) continue;
    const auto* definition = ownsDefinition(tags, insert.definitionIndex)
                                 ? &tags[static_cast<std::size_t>(insert.definitionIndex)]
                                 : nullptr;
    std::vector<DwgStagedAttribute> matched;
    matched.reserve(insert.attributes.size());
    for (DwgStagedAttribute& attribute : insert.attributes) {
      if (definition != nullptr) {
        const auto found = definition->find(attributeTagKey(attribute.tag));
        if (found != definition->end()) {
          attribute.tag = found->second;
          attribute.text.reset();
          matched.push_back(std::move(attribute));
          continue;
        }
      }
      // Without a text of its own (a file staged before attributes carried one) it stays a value
      // that nothing shows; with an empty one it has nothing to show.
      if (!attribute.text) {
        matched.push_back(std::move(attribute));
        continue;
      }
      if (attribute.text->text.empty()) continue;
      DwgStagedEntity& text = texts.emplace_back(*attribute.text);
      // The text stands in for part of the INSERT, so an invisible INSERT hides it too.
      text.invisible = text.invisible || insert.invisible;
    }
    insert.attributes = std::move(matched);
  }
  for (DwgStagedEntity& text : texts)
    document.entities.push_back(std::move(text));
}

}  // namespace kv
