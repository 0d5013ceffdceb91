/*
 * Writes the TABLES section of the export, one table after the other, straight to the stream. A
 * table's head carries its record count, so the linetypes, text styles and dimension styles in use
 * are first gathered in maps, which also merge repeats and fix the order of the records. The STYLE
 * table has to come before DIMSTYLE, because writing it fills the map of handles that the
 * dimension styles point to. DIMSTYLE is copied from imported records when there are any and
 * derived from the dimensions otherwise. Handles are drawn from the context as records are
 * written, so the order of writing decides them.
 */
#include "dxf/writer/dxf_tables.h"

#include <array>
#include <charconv>
#include <cmath>
#include <optional>
#include <set>
#include <stdexcept>

#include "core/blocks/block_records.h"
#include "core/layers/layer_record.h"
#include "core/text/ascii_upper.h"
#include "document/document.h"
#include "dxf/aci_color.h"
#include "dxf/writer/dxf_dim_style_groups.h"
#include "dxf/writer/dxf_entity_head.h"
#include "dxf/writer/dxf_export_checks.h"
#include "dxf/writer/dxf_group_writer.h"
#include "dxf/writer/dxf_names.h"
#include "dxf/writer/dxf_style_fonts.h"
#include "plot/plot_styles/plot_style_table.h"
#include "text/linetypes/builtin_linetypes.h"
#include "text/linetypes/linetype_registry.h"

namespace kv {

namespace {

// One group of an imported DIMSTYLE record: the property names it accepts, tried in order.
struct DxfDimStyleProperty {
  int code;
  // An empty second name means the property has no alternative. The first name also stands for the
  // row in a refusal.
  std::array<std::string_view, 2> names;
  bool isInteger;
};

// The rows also set the order in which the groups are written, whatever order the record holds its
// properties in. A property named in no row is not written, apart from the postfix, which
// writeImportedStyleProperties adds as group 3.
constexpr DxfDimStyleProperty kDimStyleProperties[] = {
    {40, {"ScaleFactor", ""}, false},
    {41, {"ArrowSize", ""}, false},
    {42, {"ExtensionLineOffset", "ExtensionOffset"}, false},
    {44, {"ExtensionLineExtension", "ExtensionLineOverrun"}, false},
    {46, {"DimensionLineExtension", ""}, false},
    {140, {"TextHeight", ""}, false},
    {144, {"LinearScaleFactor", ""}, false},
    {147, {"DimensionLineGap", "TextGap"}, false},
    {271, {"LinearPrecision", "DecimalPlaces"}, true},
    {77, {"TextVerticalPlacement", "TextVerticalAlignment"}, true},
    {73, {"TextInsideHorizontal", ""}, true},
    {74, {"TextOutsideHorizontal", ""}, true},
    {280, {"TextHorizontalJustification", "TextJustification"}, true},
    {279, {"TextMovement", "TextMove"}, true},
    {289, {"FitOptions", "TextFit"}, true},
    {78, {"ZeroSuppression", ""}, true},
    {71, {"ToleranceEnabled", ""}, true},
    {72, {"LimitsEnabled", ""}, true},
};

// The count has to match the records the caller writes next, and the caller closes the table with
// ENDTAB.
void writeTableHead(std::ostream& out, DxfHandleContext* context, std::string_view name,
                    std::size_t count) {
  writeDxfGroup(out, 0, "TABLE");
  writeDxfTableHandle(out, context);
  writeDxfGroup(out, 2, name);
  writeDxfGroup(out, 100, "AcDbSymbolTable");
  writeDxfInt(out, 70, static_cast<std::int64_t>(count));
}

void writeRecordHead(std::ostream& out, DxfHandleContext* context, std::string_view type,
                     std::string_view subclass, std::string_view name) {
  writeDxfGroup(out, 0, type);
  writeDxfTableHandle(out, context);
  writeDxfGroup(out, 100, "AcDbSymbolTableRecord");
  writeDxfGroup(out, 100, subclass);
  writeDxfGroup(out, 2, name);
}

// The index the layer's colour was read as while the colour is still that index's (or the
// source's true colour), else the index nearest the colour.
int layerColorIndex(const LayerRecord& layer) {
  const std::uint32_t rgb = layer.color & 0xFFFFFF;
  // The sign only tells on from off, and writeLayers sets it again from isOn, so -3 is read here
  // as index 3.
  const int source = layer.sourceAci < 0 ? -layer.sourceAci : layer.sourceAci;
  // Indices 0 and 256 mean BYBLOCK and BYLAYER and are no colour of a layer, hence the range. With
  // a true colour the source index is kept even if it looks different, because group 420 then
  // carries the exact colour.
  if (source >= 1 && source <= 255 && (layer.sourceTrueColor || aciSourceColor(source) == rgb))
    return source;
  return nearestAci(rgb);
}

void writeLayers(std::ostream& out, std::span<const LayerRecord> layers,
                 DxfHandleContext* context) {
  writeTableHead(out, context, "LAYER", layers.size());
  for (const LayerRecord& layer : layers) {
    writeRecordHead(out, context, "LAYER", "AcDbLayerTableRecord", layer.name);
    // Bit values of group 70: a layer both frozen and locked gets 1 + 4 = 5.
    writeDxfInt(out, 70, (layer.isFrozen ? 1 : 0) + (layer.isLocked ? 4 : 0));
    const std::uint32_t rgb = layer.color & 0xFFFFFF;
    const int index = layerColorIndex(layer);
    // A switched-off layer says so by the sign of its colour index.
    writeDxfInt(out, 62, layer.isOn ? index : -index);
    // The exact colour is added whenever the index alone would not give it back, so a colour that
    // only got its nearest index is still kept in full.
    if (layer.sourceTrueColor || aciSourceColor(index) != rgb) writeDxfInt(out, 420, rgb);
    writeDxfGroup(out, 6, layer.linetype);
    writeDxfInt(out, 290, layer.isPlottable ? 1 : 0);
    // A lineweight outside the range, a negative one included, leaves group 370 out instead of
    // writing a value the file could not hold.
    if (layer.sourceLineweight >= 0 && layer.sourceLineweight <= kMaxLineweight)
      writeDxfInt(out, 370, layer.sourceLineweight);
  }
  writeDxfGroup(out, 0, "ENDTAB");
}

void writeLinetypes(std::ostream& out, std::span<const LayerRecord> layers,
                    const Document& document, DxfHandleContext* context) {
  // Keys are upper-case names, so "Dashed" on one layer and "DASHED" on another end in one record.
  // emplace keeps the first entry of a name and ignores later ones.
  std::map<std::string, const LinetypeDefinition*> linetypes;
  for (const char* name : {"BYLAYER", "BYBLOCK", "CONTINUOUS"})
    linetypes.emplace(name, resolveLinetype(name));
  for (const LayerRecord& layer : layers)
    linetypes.emplace(asciiUpperCopy(layer.linetype), resolveLinetype(layer.linetype));
  const auto addOwnLinetype = [&linetypes](const EntityStyle& style) {
    // These styles refer to BYLAYER or BYBLOCK, which are already in the map, and their
    // linetypeCode is not looked at.
    if (style.flags & (kStyleLinetypeByLayer | kStyleLinetypeByBlock)) return;
    const LinetypeDefinition* byCode = linetypeByCode(style.linetypeCode);
    linetypes.emplace(asciiUpperCopy(byCode->name), byCode);
  };
  for (const std::uint64_t id : dxfEntityIds(document.store))
    addOwnLinetype(document.store.entityStyleOrDefault(id));
  // INSERTs are written with their own linetypes too.
  for (const BlockInstance& instance : document.blocks.instances())
    addOwnLinetype(instance.insertStyle);
  // Components that hold an entity are offered along with nested INSERTs; a linetype that is
  // already in the map changes nothing.
  for (const BlockDefinition& definition : document.blocks.definitions()) {
    for (const BlockComponent& component : definition.components)
      addOwnLinetype(component.insertStyle);
  }

  writeTableHead(out, context, "LTYPE", linetypes.size());
  for (const auto& [name, definition] : linetypes) {
    writeRecordHead(out, context, "LTYPE", "AcDbLinetypeTableRecord", name);
    writeDxfInt(out, 70, 0);
    writeDxfGroup(out, 3, name);
    writeDxfInt(out, 72, 65);
    // A name without a definition still gets a record, with no dashes and length 0, so that a
    // layer naming it in group 6 refers to something.
    const std::span<const double> dashes =
        definition ? definition->pattern : std::span<const double>();
    // Gaps are negative in a pattern, so the length sums absolute values: 0.5, -0.25 gives 0.75,
    // where a plain sum would give 0.25.
    double total = 0.0;
    for (const double dash : dashes)
      total += std::fabs(dash);
    writeDxfInt(out, 73, static_cast<std::int64_t>(dashes.size()));
    writeDxfReal(out, 40, total);
    for (const double dash : dashes) {
      writeDxfReal(out, 49, dash);
      writeDxfInt(out, 74, 0);
    }
  }
  writeDxfGroup(out, 0, "ENDTAB");
}

// The name is computed before fontFile is moved into the map. Equal file texts give equal names,
// so a font used by many texts is added once.
void addFontStyle(std::map<std::string, std::string>& styles, std::string_view fontReference) {
  std::string fontFile = dxfStyleFontFile(fontReference);
  std::string name = dxfStyleNameForFont(fontFile);
  styles.emplace(std::move(name), std::move(fontFile));
}

void writeStyles(std::ostream& out, const Document& document, DxfHandleContext* context,
                 std::span<const DimStyleRecord> importedStyles, DxfStyleHandles& handles) {
  std::map<std::string, std::string> styles;
  for (const DimStyleRecord& record : importedStyles) {
    if (record.fontPath.empty()) continue;
    // Tested here so that the refusal speaks of the DIMSTYLE; dxfStyleFontFile would refuse the
    // same text with its general message.
    if (hasDxfLineBreak(record.fontPath))
      throw std::runtime_error("Invalid source DIMSTYLE font path");
    const std::string fontFile = dxfStyleFontFile(record.fontPath);
    styles.emplace(dxfStyleNameForFont(fontFile), fontFile);
    // The font is also entered under the record's own text style name, which
    // writeImportedDimStyles looks up first. "Standard" is left to the fixed record below, and
    // when two records give one name different fonts, the first one counts.
    if (!record.textStyleName.empty() && record.textStyleName != "Standard" &&
        !hasDxfLineBreak(record.textStyleName)) {
      styles.emplace(record.textStyleName, fontFile);
    }
  }
  for (const std::uint64_t id : dxfEntityIds(document.store)) {
    if (const TextRecord* text = document.store.textRecord(id)) {
      if (!text->font.empty()) addFontStyle(styles, text->font);
      continue;
    }
    if (document.store.entityKind(id) != static_cast<std::uint8_t>(EntityKind::kDimension))
      continue;
    const std::optional<DimensionRecord> dimension = document.store.findDimension(id);
    if (dimension && !dimension->metadata.sourceFont.empty())
      addFontStyle(styles, dimension->metadata.sourceFont);
  }

  // One more than the map holds, for the "Standard" record written ahead of it.
  writeTableHead(out, context, "STYLE", styles.size() + 1);
  writeDxfStyleRecord(out, context, handles, "Standard", "txt.shx");
  for (const auto& [name, fontFile] : styles)
    writeDxfStyleRecord(out, context, handles, name, fontFile);
  writeDxfGroup(out, 0, "ENDTAB");
}

// Accepts the exact words "True" and "False" as 1 and 0, else a decimal integer that fills the
// whole text. "1.5", "12 ", "+3", an empty text and a number beyond 64 bits all give nullopt.
std::optional<std::int64_t> parseWholeInteger(const std::string& text) {
  if (text == "True") return 1;
  if (text == "False") return 0;
  std::int64_t value = 0;
  const auto result = std::from_chars(text.data(), text.data() + text.size(), value, 10);
  if (result.ec != std::errc() || result.ptr != text.data() + text.size()) return std::nullopt;
  return value;
}

std::optional<double> parseWholeReal(const std::string& text) {
  double value = 0.0;
  const auto result = std::from_chars(text.data(), text.data() + text.size(), value);
  // The number must end where the text ends, so "0,5" fails at the comma. from_chars also reads
  // "inf" and "nan", which the finite test turns away, as a DXF real cannot hold them.
  if (result.ec != std::errc() || result.ptr != text.data() + text.size() ||
      !std::isfinite(value)) {
    return std::nullopt;
  }
  return value;
}

// Names are compared with their letter case and the first match counts. The pointer leads into the
// record, so it holds only while the record's properties stay unchanged.
const std::string* findProperty(const DimStyleRecord& record, std::string_view name) {
  for (const auto& [key, value] : record.properties) {
    if (key == name) return &value;
  }
  return nullptr;
}

// Runs before the table head is written. It makes style names unique without regard to letter
// case, which the look-up of the dimensions' styles below relies on.
void checkImportedStyles(const Document& document, std::span<const DimStyleRecord> records) {
  std::set<std::string> names;
  std::set<std::string> handles;
  for (const DimStyleRecord& record : records) {
    // insert tests and records the name in one step: after "ISO-25", a record called "iso-25" is
    // refused.
    if (record.name.empty() || record.name.size() > kMaxDxfNameBytes ||
        hasDxfLineBreak(record.name) || !names.insert(asciiUpperCopy(record.name)).second) {
      throw std::runtime_error("Invalid or duplicate imported DIMSTYLE: " + record.name);
    }
    // Imported handles are only compared with each other; the records written get new ones from
    // the context.
    if (!record.handle.empty() && !handles.insert(normalizeHexDigits(record.handle)).second)
      throw std::runtime_error("Duplicate imported DIMSTYLE handle: " + record.handle);
  }
  for (const std::uint64_t id : dxfEntityIds(document.store)) {
    if (document.store.entityKind(id) != static_cast<std::uint8_t>(EntityKind::kDimension))
      continue;
    const std::optional<DimensionRecord> dimension = document.store.findDimension(id);
    // An empty style name is refused here too, since the loop above lets no empty name into the
    // set.
    if (dimension && !names.contains(asciiUpperCopy(dimension->styleName))) {
      throw std::runtime_error("Missing imported DIMSTYLE record for DIMENSION: " +
                               dimension->styleName);
    }
  }
}

void writeImportedStyleProperties(std::ostream& out, const DimStyleRecord& record) {
  for (const DxfDimStyleProperty& row : kDimStyleProperties) {
    const std::string* value = nullptr;
    for (const std::string_view name : row.names) {
      // The first name the record has ends the search even if its value is empty, and the row is
      // then left out without trying the second name.
      if (!name.empty() && (value = findProperty(record, name))) break;
    }
    if (value == nullptr || value->empty()) continue;
    // Throws, so the dereferences after its calls are reached only with a parsed number. Invalid
    // text is refused rather than skipped, because a skipped group would silently give the style
    // another value.
    const auto refuse = [&] {
      throw std::runtime_error("Invalid source DIMSTYLE field " + record.name + "." +
                               std::string(row.names[0]));
    };
    if (row.isInteger) {
      const std::optional<std::int64_t> number = parseWholeInteger(*value);
      if (!number) refuse();
      writeDxfInt(out, row.code, *number);
    } else {
      const std::optional<double> number = parseWholeReal(*value);
      if (!number) refuse();
      writeDxfReal(out, row.code, *number);
    }
  }
  for (const auto& [key, value] : record.properties) {
    // Whichever of the two keys comes first in the record is taken, passing over one whose value
    // has a line break, and the break keeps group 3 from being written twice.
    if ((key == "Postfix" || key == "DimensionPostfix") && !hasDxfLineBreak(value)) {
      writeDxfGroup(out, 3, value);
      break;
    }
  }
}

void writeImportedDimStyles(std::ostream& out, const Document& document, DxfHandleContext* context,
                            std::span<const DimStyleRecord> records,
                            const DxfStyleHandles& styleHandles) {
  checkImportedStyles(document, records);
  writeTableHead(out, context, "DIMSTYLE", records.size());
  for (const DimStyleRecord& record : records) {
    writeRecordHead(out, context, "DIMSTYLE", "AcDbDimStyleTableRecord", record.name);
    writeDxfInt(out, 70, 0);
    writeImportedStyleProperties(out, record);
    // Without a context writeDxfStyleRecord stores no handles, so there is nothing group 340 could
    // name.
    if (record.fontPath.empty() || context == nullptr) continue;
    // The record's own text style comes first. If writeStyles did not enter it, as for an empty
    // name or one with a line break, the name made from the font leads to the same font file.
    auto found = styleHandles.find(record.textStyleName);
    if (found == styleHandles.end())
      found = styleHandles.find(dxfStyleNameForFont(dxfStyleFontFile(record.fontPath)));
    if (found != styleHandles.end()) writeDxfGroup(out, 340, found->second);
  }
  writeDxfGroup(out, 0, "ENDTAB");
}

void writeDerivedStyle(std::ostream& out, const DimensionMetadata& style,
                       const DxfStyleHandles& styleHandles,
                       const DxfArrowBlockHandles& arrowBlocks) {
  for (const DxfDimStyleGroup& group : dxfDimStyleGroups(style, styleHandles, arrowBlocks))
    if (group.isSet) writeDxfGroup(out, group.code, group.value);
}

// Gathers one style for each style name the dimensions use, then writes them. The result carries
// the styles, text style handles and arrow blocks exactly as used here, so that dimensions can be
// compared with what was written.
DxfDimStyleSnapshots writeDerivedDimStyles(std::ostream& out, const Document& document,
                                           std::span<const BlockDefinition> definitions,
                                           DxfHandleContext* context,
                                           const DxfStyleHandles& styleHandles) {
  DxfDimStyleSnapshots snapshots;
  snapshots.textStyleHandles = styleHandles;
  // Needed before the loop, since each offered snapshot is judged with the arrow block handles.
  snapshots.arrowBlocks = dxfArrowBlockHandles(definitions, context);
  std::map<std::string, DimensionMetadata>& styles = snapshots.styles;
  // Entered before any dimension is looked at, so the table has a "Standard" record even in a
  // drawing without dimensions.
  styles.emplace("Standard", DimensionMetadata{});
  for (const std::uint64_t id : dxfEntityIds(document.store)) {
    if (document.store.entityKind(id) != static_cast<std::uint8_t>(EntityKind::kDimension))
      continue;
    const std::optional<DimensionRecord> dimension = document.store.findDimension(id);
    if (dimension && !dimension->styleName.empty())
      offerDxfDimStyleSnapshot(styles, dimension->styleName, dimension->metadata,
                               snapshots.arrowBlocks);
  }
  writeTableHead(out, context, "DIMSTYLE", styles.size());
  for (const auto& [name, style] : styles) {
    writeRecordHead(out, context, "DIMSTYLE", "AcDbDimStyleTableRecord", name);
    writeDxfInt(out, 70, 0);
    writeDerivedStyle(out, style, styleHandles, snapshots.arrowBlocks);
  }
  writeDxfGroup(out, 0, "ENDTAB");
  return snapshots;
}

void writeBlockRecords(std::ostream& out, std::span<const BlockDefinition> definitions,
                       DxfHandleContext* context) {
  std::size_t count = definitions.size();
  // Model space, paper space and the dimensions' blocks are written only with a context: 3
  // definitions and 4 dimension blocks make 3 + 4 + 2 = 9 records with one and 3 without. The
  // conditions here and below must stay the same or the count is wrong.
  if (context) count += context->dimensionBlockHandles().size() + 2;
  writeTableHead(out, context, "BLOCK_RECORD", count);
  writeDxfGroup(out, 100, "AcDbBlockTable");
  if (context) {
    for (const auto& [name, handle] : {std::pair{"*Model_Space", context->modelSpaceHandle()},
                                       std::pair{"*Paper_Space", context->paperSpaceHandle()}})
      writeDxfBlockRecord(out, name, handle, context->layoutHandleOf(handle));
  }
  for (const BlockDefinition& definition : definitions) {
    // An empty handle makes writeDxfBlockRecord leave out group 5, and an empty layout handle
    // group 340.
    const std::string handle = context ? context->definitionHandle(definition.id) : std::string();
    writeDxfBlockRecord(out, definition.name, handle,
                        context ? context->layoutHandleOf(handle) : std::string());
  }
  if (context) {
    for (const auto& [id, handle] : context->dimensionBlockHandles())
      writeDxfBlockRecord(out, context->dimensionBlockName(id), handle);
  }
  writeDxfGroup(out, 0, "ENDTAB");
}

}  // namespace

void writeDxfTableHandle(std::ostream& out, DxfHandleContext* context) {
  // Each call uses up a handle, so an added or moved call shifts the handles of the records after
  // it.
  if (context) writeDxfGroup(out, 5, context->nextHandle());
}

void writeDxfStyleRecord(std::ostream& out, DxfHandleContext* context, DxfStyleHandles& handles,
                         const std::string& name, std::string_view fontFile) {
  writeDxfGroup(out, 0, "STYLE");
  if (context) {
    std::string handle = context->nextHandle();
    writeDxfGroup(out, 5, handle);
    handles[name] = std::move(handle);
  }
  writeDxfGroup(out, 100, "AcDbSymbolTableRecord");
  writeDxfGroup(out, 100, "AcDbTextStyleTableRecord");
  writeDxfGroup(out, 2, name);
  writeDxfInt(out, 70, 0);
  writeDxfReal(out, 40, 0.0);
  writeDxfReal(out, 41, 1.0);
  writeDxfReal(out, 50, 0.0);
  writeDxfInt(out, 71, 0);
  writeDxfReal(out, 42, 1.0);
  // The first comma separates the main font for group 3 from the big font for group 4. Without
  // one, substr(0, npos) keeps the whole text and group 4 is written empty.
  const std::size_t comma = fontFile.find(',');
  writeDxfGroup(out, 3, fontFile.substr(0, comma));
  writeDxfGroup(out, 4, comma == std::string_view::npos ? "" : fontFile.substr(comma + 1));
}

void writeDxfBlockRecord(std::ostream& out, std::string_view name, std::string_view handle,
                         std::string_view layoutHandle) {
  writeDxfGroup(out, 0, "BLOCK_RECORD");
  if (!handle.empty()) writeDxfGroup(out, 5, handle);
  writeDxfGroup(out, 100, "AcDbSymbolTableRecord");
  writeDxfGroup(out, 100, "AcDbBlockTableRecord");
  writeDxfGroup(out, 2, name);
  if (!layoutHandle.empty()) writeDxfGroup(out, 340, layoutHandle);
  writeDxfInt(out, 70, 0);
}

DxfDimStyleSnapshots writeDxfTables(std::ostream& out, std::span<const LayerRecord> layers,
                                    std::span<const BlockDefinition> definitions,
                                    const Document& document, DxfHandleContext* context,
                                    std::span<const DimStyleRecord> importedStyles) {
  writeDxfGroup(out, 0, "SECTION");
  writeDxfGroup(out, 2, "TABLES");
  writeLayers(out, layers, context);
  writeLinetypes(out, layers, document, context);
  // Filled by writeStyles and read by whichever DIMSTYLE writer runs; it stays empty without a
  // context.
  DxfStyleHandles styleHandles;
  writeStyles(out, document, context, importedStyles, styleHandles);
  DxfDimStyleSnapshots snapshots;
  // Imported records replace the derived ones as a whole, the two are not mixed, and the snapshots
  // returned are then empty.
  if (importedStyles.empty()) {
    snapshots = writeDerivedDimStyles(out, document, definitions, context, styleHandles);
  } else {
    writeImportedDimStyles(out, document, context, importedStyles, styleHandles);
  }
  writeBlockRecords(out, definitions, context);
  writeDxfGroup(out, 0, "ENDSEC");
  return snapshots;
}

}  // namespace kv
