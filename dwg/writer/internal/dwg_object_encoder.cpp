/*
 * Turns a drawing into the object section of an R2000 DWG file. assignHandles first gives a number
 * to each table, record, block and entity, and writeObjects then encodes them, so a record can
 * refer to one that is written later. The name maps, handle lists and spaces_ filled in the first
 * pass are what the lookups and writers of the second pass read. A writer collects data bits and
 * handle bits apart in an ObjectBits, and finish joins them, appends the framed object to objects_
 * and notes its file position in mapEntries_.
 */
#include "dwg/writer/internal/dwg_object_encoder.h"

#include <array>
#include <cmath>
#include <cstdlib>
#include <stdexcept>

#include "core/text/ascii_upper.h"
#include "dwg/writer/internal/dwg_dimension_variables.h"
#include "dwg/writer/internal/dwg_text_encoding.h"

namespace kv::dwg {

namespace {

// DWG lineweight indexes in hundredths of a millimetre; 29 to 31 are the default, by block
// and by layer.
constexpr std::array<std::int16_t, 24> kLineweights = {0,  5,   9,   13,  15,  18,  20,  25,
                                                       30, 35,  40,  50,  53,  60,  70,  80,
                                                       90, 100, 106, 120, 140, 158, 200, 211};

// Picks the nearest table entry, and on a tie the thinner one, because only a strictly smaller
// distance replaces the best. A weight of 27 gives index 7 (25), 14 gives index 3 (13), and
// anything above 211 gives index 23. Negative values other than by layer and by block become the
// default, 29. The result stays within 31, so it fits the five bits writeLayer leaves for it.
std::uint8_t lineweightIndex(std::int16_t lineweight) {
  if (lineweight == kLineweightByLayer) return 31;
  if (lineweight == kLineweightByBlock) return 30;
  if (lineweight < 0) return 29;
  std::uint8_t best = 0;
  for (std::uint8_t i = 1; i < kLineweights.size(); ++i) {
    if (std::abs(kLineweights[i] - lineweight) < std::abs(kLineweights[best] - lineweight))
      best = i;
  }
  return best;
}

constexpr std::uint64_t kNoHandle = 0;

}  // namespace

// objectsOffset is the file position at which the first byte of objects_ will stand; finish adds
// it to make the positions in mapEntries_ absolute.
ObjectEncoder::ObjectEncoder(const Drawing& drawing, std::uint64_t objectsOffset)
    : drawing_(drawing), objectsOffset_(objectsOffset) {}

// Must run before writeObjects and headerVariables, which read the handles and the first entries
// of the lists filled here. The order of the calls decides the numbers: controls, then table
// records, then the three records of each space, then entities.
void ObjectEncoder::assignHandles() {
  blockControl_ = takeHandle();
  layerControl_ = takeHandle();
  styleControl_ = takeHandle();
  linetypeControl_ = takeHandle();
  viewControl_ = takeHandle();
  ucsControl_ = takeHandle();
  vportControl_ = takeHandle();
  appIdControl_ = takeHandle();
  dimStyleControl_ = takeHandle();
  viewportEntityControl_ = takeHandle();

  // Layer "0", the three fixed linetypes and "Standard" are always there; names that repeat
  // (in any case) keep their first record.
  auto addLayer = [this](const Layer& layer) {
    if (layer.name.empty() || layerByName_.contains(asciiUpperCopy(layer.name))) return;
    // The map stores nextHandle_ as the handle that takeHandle gives out two lines below, so no
    // other handle may be taken in between. layers_ and layerHandles_ grow together because
    // writeObjects pairs them by index.
    layerByName_.emplace(asciiUpperCopy(layer.name), nextHandle_);
    layers_.push_back(layer);
    layerHandles_.push_back(takeHandle());
  };
  // A layer "0" the drawing defines keeps its colour and states in place of the default one.
  Layer zero{.name = "0"};
  for (const Layer& layer : drawing_.layers)
    if (layer.name == "0") {
      zero = layer;
      break;
    }
  // Layer "0" goes in first so that layerHandles_.front() is its handle; layerHandle falls back on
  // it and the header variables name it as the current layer.
  addLayer(zero);
  for (const Layer& layer : drawing_.layers)
    addLayer(layer);
  // A layer named only by entities gets a record with default properties.
  auto addEntityLayers = [&](const std::vector<Entity>& entities) {
    // An entity with an empty layer name adds nothing, since addLayer refuses it; layerHandle
    // later puts that entity on layer "0". Attributes are looked at separately because they can
    // sit on other layers than their insert.
    for (const Entity& entity : entities) {
      if (!layerByName_.contains(asciiUpperCopy(entity.layer)))
        addLayer(Layer{.name = entity.layer});
      for (const Entity& attribute : entity.attributes)
        if (!layerByName_.contains(asciiUpperCopy(attribute.layer)))
          addLayer(Layer{.name = attribute.layer});
    }
  };
  addEntityLayers(drawing_.modelSpace);
  addEntityLayers(drawing_.paperSpace);
  for (const Block& block : drawing_.blocks)
    addEntityLayers(block.entities);

  auto addLinetype = [this](const Linetype& linetype) {
    if (linetype.name.empty() || linetypeByName_.contains(asciiUpperCopy(linetype.name))) return;
    linetypeByName_.emplace(asciiUpperCopy(linetype.name), nextHandle_);
    linetypes_.push_back(linetype);
    linetypeHandles_.push_back(takeHandle());
  };
  // These three must keep positions 0, 1 and 2: writeObjects splits the first two off from the
  // table entries and the header variables refer to all three by index. A drawing linetype with
  // one of these names is dropped as a repeat.
  addLinetype(Linetype{.name = "ByLayer"});
  addLinetype(Linetype{.name = "ByBlock"});
  addLinetype(Linetype{.name = "Continuous", .description = "Solid line"});
  for (const Linetype& linetype : drawing_.linetypes)
    addLinetype(linetype);

  auto addStyle = [this](const TextStyle& style) {
    if (style.name.empty() || styleByName_.contains(asciiUpperCopy(style.name))) return;
    styleByName_.emplace(asciiUpperCopy(style.name), nextHandle_);
    styles_.push_back(style);
    styleHandles_.push_back(takeHandle());
  };
  // Being first makes this the style that styleHandle falls back on. Unlike layer "0", a
  // "Standard" text style from the drawing does not replace it, because the name is already taken.
  addStyle(TextStyle{.name = "Standard"});
  for (const TextStyle& style : drawing_.styles)
    addStyle(style);

  auto addDimensionStyle = [this](const DimensionStyle& style) {
    const std::string key = asciiUpperCopy(style.name);
    if (style.name.empty() || dimensionStyleByName_.contains(key)) return;
    dimensionStyleByName_.emplace(key, nextHandle_);
    dimensionStyles_.push_back(style);
    dimensionStyleHandles_.push_back(takeHandle());
  };
  // A "Standard" the drawing defines takes the place of the default one.
  DimensionStyle standard{.name = "Standard"};
  for (const DimensionStyle& style : drawing_.dimensionStyles)
    if (asciiUpperCopy(style.name) == "STANDARD") standard = style;
  // Goes in first so that dimensionStyleHandles_.front() is "Standard", the fallback of
  // dimensionStyleHandle. The loop below meets the same name again and skips it.
  addDimensionStyle(standard);
  for (const DimensionStyle& style : drawing_.dimensionStyles)
    addDimensionStyle(style);

  // Model space must be index 0 and paper space index 1, as the block control and the header
  // variables pick them by position. The entity lists are pointed to, not copied, so they must
  // stay unchanged until writeObjects is done.
  spaces_.push_back({.name = "*Model_Space", .entities = &drawing_.modelSpace, .mode = 2});
  spaces_.push_back({.name = "*Paper_Space", .entities = &drawing_.paperSpace, .mode = 1});
  for (const Block& block : drawing_.blocks) {
    const std::string key = asciiUpperCopy(block.name);
    if (block.name.empty())
      throw std::runtime_error("DWG export cannot carry a block without a name");
    // Repeated block names stop the export instead of keeping the first, as layers do: an insert
    // finds its block by name and could otherwise show the wrong contents. The comparison ignores
    // case, so "Door" and "DOOR" clash.
    if (key == "*MODEL_SPACE" || key == "*PAPER_SPACE" || blockByName_.contains(key))
      throw std::runtime_error("DWG export cannot carry two blocks named " + block.name);
    // writeBlockHeader writes no entity handles for an external reference, so entities in one
    // would have no place in its record.
    if (block.externalReference && !block.entities.empty())
      throw std::runtime_error("DWG export cannot carry entities inside external reference block " +
                               block.name);
    spaces_.push_back({.name = block.name,
                       .base = block.base,
                       .definition = &block,
                       .entities = &block.entities});
    // The 0 only reserves the name for the duplicate check; the loop below replaces it with the
    // handle of the block header.
    blockByName_.emplace(key, 0);
  }
  // Each space takes three handles in a row, for instance 40, 41 and 42, and all spaces are
  // numbered before any entity. Model and paper space stay out of blockByName_, so blockHandle
  // throws for their names.
  for (SpaceRecord& space : spaces_) {
    space.header = takeHandle();
    space.block = takeHandle();
    space.endBlock = takeHandle();
    if (space.mode == 0) blockByName_[asciiUpperCopy(space.name)] = space.header;
  }
  for (SpaceRecord& space : spaces_) {
    space.entityHandles.reserve(space.entities->size());
    for (const Entity& entity : *space.entities) {
      if (entity.kind == EntityKind::kAttributeDefinition) space.hasAttributeDefinitions = true;
      space.entityHandles.push_back(nextHandle_);
      // Leaves a gap after the entity for the objects it owns. An entity at handle 100 with four
      // children keeps 101 to 104 for them, and the next entity starts at 105.
      nextHandle_ += 1 + childCount(entity);
    }
  }
}

// Counts the handles an entity needs beyond its own. A clipped insert with two sequence children
// gives 5, so the next entity follows six handles later. The count has to match the objects
// encoded for the entity, or handles would collide.
std::uint64_t ObjectEncoder::childCount(const Entity& entity) {
  // A clipped INSERT owns its extension dictionary, the filter dictionary and the filter.
  const std::uint64_t clipObjects = entity.kind == EntityKind::kInsert && entity.clip ? 3 : 0;
  return sequenceChildren(entity) + clipObjects;
}

// An unknown or empty name gives layer "0" instead of an error; case does not matter.
std::uint64_t ObjectEncoder::layerHandle(std::string_view name) const {
  const auto found = layerByName_.find(asciiUpperCopy(name));
  return found == layerByName_.end() ? layerHandles_.front() : found->second;
}

// Throws on an unknown name, since drawing with another dash pattern would change the look.
// writeLayer does its own lookup because a layer may fall back to Continuous.
std::uint64_t ObjectEncoder::linetypeHandle(std::string_view name) const {
  const auto found = linetypeByName_.find(asciiUpperCopy(name));
  if (found == linetypeByName_.end())
    throw std::runtime_error("DWG export cannot find linetype " + std::string(name));
  return found->second;
}

std::uint64_t ObjectEncoder::styleHandle(std::string_view name) const {
  const auto found = styleByName_.find(asciiUpperCopy(name));
  return found == styleByName_.end() ? styleHandles_.front() : found->second;
}

std::uint64_t ObjectEncoder::dimensionStyleHandle(std::string_view name) const {
  const auto found = dimensionStyleByName_.find(asciiUpperCopy(name));
  return found == dimensionStyleByName_.end() ? dimensionStyleHandles_.front() : found->second;
}

// Throws because there is no block that could stand in for a missing one; referrer serves only the
// message. Handles are valid here only after assignHandles has replaced the reserved zeros.
std::uint64_t ObjectEncoder::blockHandle(std::string_view name, std::string_view referrer) const {
  const auto found = blockByName_.find(asciiUpperCopy(name));
  if (found == blockByName_.end())
    throw std::runtime_error("DWG export cannot find block " + std::string(name) + " of " +
                             std::string(referrer));
  return found->second;
}

// Builds one object as type, data size, handle, data bits and handle bits, then frames it with a
// leading byte count and a trailing checksum. Each object must pass through here once, since this
// is also where its map entry is made.
void ObjectEncoder::finish(ObjectBits& bits) {
  BitWriter head;
  head.bitShort(static_cast<std::int32_t>(bits.type));
  const std::uint64_t sizeAt = head.bitCount();
  // Holds the place of the data size, which is known only once the data has been appended.
  head.rawLong(0);
  head.handle(HandleCode::kPlain, bits.handle);
  head.bitShort(0);  // no extended data
  head.append(bits.data);
  // Measured before the handles are appended: the size counts bits from the start of the body,
  // including the type and the size field itself, and so tells a reader where the handles begin.
  const std::uint64_t dataBits = head.bitCount();
  head.append(bits.handles);
  head.patchRawLong(sizeAt, static_cast<std::uint32_t>(dataBits));
  const std::vector<std::uint8_t>& body = head.bytes();

  // Taken before anything is appended, so the position is that of the byte count in front of the
  // body. With an offset of 1000 and 240 bytes already in objects_, the entry is 1240.
  mapEntries_.emplace_back(bits.handle, objectsOffset_ + objects_.size());
  const std::size_t start = objects_.size();
  appendModularShort(objects_, static_cast<std::uint32_t>(body.size()));
  objects_.insert(objects_.end(), body.begin(), body.end());
  // The checksum covers the byte count as well as the body, so it starts at start and not at the
  // first body byte.
  const std::uint16_t crc = crc16(
      0xC0C1, std::span<const std::uint8_t>(objects_.data() + start, objects_.size() - start));
  // Low byte first: a checksum of 0x1234 is stored as 0x34, 0x12.
  objects_.push_back(static_cast<std::uint8_t>(crc & 0xFF));
  objects_.push_back(static_cast<std::uint8_t>(crc >> 8));
}

// Writes the part common to all entities into both bit streams. The data bits announce which
// handles follow, so a change to the mode, link or linetype fields needs the matching change among
// the handles below.
void ObjectEncoder::entityHeader(ObjectBits& bits, const Entity& entity, const EntityPlace& place) {
  BitWriter& d = bits.data;
  d.bit(false);  // no preview image
  d.bitPair(place.mode);
  d.bitLong(0);  // reactors
  // The bit means "no links", hence the negation; when it is set, the previous and next handles
  // are left out below.
  d.bit(!place.linked);
  d.bitShort(entity.color);
  d.bitDouble(entity.linetypeScale);
  const std::string linetypeKey = asciiUpperCopy(entity.linetype);
  // An empty linetype name counts as by layer. Only code 3, a named linetype, is followed by a
  // linetype handle.
  const bool linetypeByLayer = linetypeKey.empty() || linetypeKey == "BYLAYER";
  const bool linetypeByBlock = linetypeKey == "BYBLOCK";
  d.bitPair(linetypeByLayer ? 0 : linetypeByBlock ? 1 : 3);
  d.bitPair(0);  // plot style by layer
  d.bitShort(entity.invisible ? 1 : 0);
  d.rawChar(lineweightIndex(entity.lineweight));

  BitWriter& h = bits.handles;
  // The owner is written only for mode 0, entities inside a block; for model and paper space the
  // mode itself names the owner.
  if (place.mode == 0) h.handle(HandleCode::kSoftPointer, place.owner);
  h.handle(HandleCode::kHardOwner, place.dictionary);
  if (place.linked) {
    h.handle(HandleCode::kSoftPointer, place.prev);
    h.handle(HandleCode::kSoftPointer, place.next);
  }
  h.handle(HandleCode::kHardPointer, layerHandle(entity.layer));
  if (!linetypeByLayer && !linetypeByBlock)
    h.handle(HandleCode::kHardPointer, linetypeHandle(entity.linetype));
}

// Needs the handles from assignHandles. Controls come first, then table records, then the block
// records of all spaces, and entities last.
void ObjectEncoder::writeObjects() {
  writeControl(ObjectType::kBlockControl, blockControl_,
               [&] {
                 std::vector<std::uint64_t> entries;
                 // Starts at 2 because model and paper space are passed as extras instead. With
                 // three drawing blocks spaces_ holds five records and the entry count is 3.
                 for (std::size_t i = 2; i < spaces_.size(); ++i)
                   entries.push_back(spaces_[i].header);
                 return entries;
               }(),
               {spaces_[0].header, spaces_[1].header});
  writeControl(ObjectType::kLayerControl, layerControl_, layerHandles_, {});
  writeControl(ObjectType::kStyleControl, styleControl_, styleHandles_, {});
  // ByLayer and ByBlock are skipped here and passed as extras, so the counted entries begin with
  // Continuous.
  writeControl(ObjectType::kLinetypeControl, linetypeControl_,
               std::vector<std::uint64_t>(linetypeHandles_.begin() + 2, linetypeHandles_.end()),
               {linetypeHandles_[0], linetypeHandles_[1]});
  writeControl(ObjectType::kViewControl, viewControl_, {}, {});
  writeControl(ObjectType::kUcsControl, ucsControl_, {}, {});
  writeControl(ObjectType::kVportControl, vportControl_, {}, {});
  writeControl(ObjectType::kAppIdControl, appIdControl_, {}, {});
  writeControl(ObjectType::kDimStyleControl, dimStyleControl_, dimensionStyleHandles_, {});
  writeControl(ObjectType::kViewportEntityControl, viewportEntityControl_, {}, {});
  for (std::size_t i = 0; i < layers_.size(); ++i)
    writeLayer(layers_[i], layerHandles_[i]);
  for (std::size_t i = 0; i < linetypes_.size(); ++i)
    writeLinetype(linetypes_[i], linetypeHandles_[i]);
  for (std::size_t i = 0; i < styles_.size(); ++i)
    writeStyle(styles_[i], styleHandles_[i]);
  for (std::size_t i = 0; i < dimensionStyles_.size(); ++i)
    writeDimensionStyle(dimensionStyles_[i], dimensionStyleHandles_[i]);
  for (const SpaceRecord& space : spaces_) {
    writeBlockHeader(space);
    writeBlockEnds(space);
  }
  for (const SpaceRecord& space : spaces_)
    writeSpaceEntities(space);
}

// Only entries are counted in the data; extras follow them uncounted, as hard owner handles, so a
// caller passes there just the fixed records a reader expects for that table.
void ObjectEncoder::writeControl(ObjectType type, std::uint64_t handle,
                                 const std::vector<std::uint64_t>& entries,
                                 const std::vector<std::uint64_t>& extras) {
  ObjectBits bits(type, handle);
  bits.data.bitLong(0);  // reactors
  bits.data.bitLong(static_cast<std::int32_t>(entries.size()));
  // R2000 gives the dimension style control a count of further handles; there are none.
  if (type == ObjectType::kDimStyleControl) bits.data.rawChar(0);
  bits.handles.handle(HandleCode::kSoftPointer, kNoHandle);
  bits.handles.handle(HandleCode::kHardOwner, kNoHandle);
  for (const std::uint64_t entry : entries)
    bits.handles.handle(HandleCode::kSoftOwner, entry);
  for (const std::uint64_t extra : extras)
    bits.handles.handle(HandleCode::kHardOwner, extra);
  finish(bits);
}

// Opens the data of a table record; tableOwner must later open its handles, before any handle
// particular to the record.
void ObjectEncoder::tableHeader(ObjectBits& bits, std::string_view name) {
  bits.data.bitLong(0);  // reactors
  bits.data.text(ansi1252Text(name));
  bits.data.bit(false);   // referenced flag
  bits.data.bitShort(0);  // reference index + 1
  bits.data.bit(false);   // reference dependent
}

void ObjectEncoder::tableOwner(ObjectBits& bits, std::uint64_t control) {
  bits.handles.handle(HandleCode::kSoftPointer, control);
  bits.handles.handle(HandleCode::kHardOwner, kNoHandle);    // no extension dictionary
  bits.handles.handle(HandleCode::kHardPointer, kNoHandle);  // no reference block
}

void ObjectEncoder::writeLayer(const Layer& layer, std::uint64_t handle) {
  ObjectBits bits(ObjectType::kLayer, handle);
  tableHeader(bits, layer.name);
  // Packs the states into the low five bits and the lineweight index above them. A locked, plotted
  // layer with index 31 gives 8 + 16 + 31 * 32 = 1016.
  const std::int32_t flags = (layer.frozen ? 1 : 0) | (layer.off ? 2 : 0) | (layer.locked ? 8 : 0) |
                             (layer.plotted ? 16 : 0) | (lineweightIndex(layer.lineweight) << 5);
  bits.data.bitShort(flags);
  // A layer needs a real colour, so values outside 1 to 255 become 7. An off layer is marked
  // twice, by flag 2 and by a negative colour: red, 1, is written as -1.
  const std::int16_t color = layer.color >= 1 && layer.color <= 255 ? layer.color : 7;
  bits.data.bitShort(layer.off ? -color : color);
  tableOwner(bits, layerControl_);
  bits.handles.handle(HandleCode::kHardPointer, kNoHandle);  // plot style
  const std::string key = asciiUpperCopy(layer.linetype);
  // ByLayer and ByBlock have no meaning on a layer itself, so they are treated like unknown names
  // and become Continuous, which assignHandles always adds.
  const bool known = linetypeByName_.contains(key) && key != "BYLAYER" && key != "BYBLOCK";
  bits.handles.handle(HandleCode::kHardPointer,
                      known ? linetypeByName_.at(key) : linetypeByName_.at("CONTINUOUS"));
  finish(bits);
}

void ObjectEncoder::writeLinetype(const Linetype& linetype, std::uint64_t handle) {
  // A dash count is one byte in the file.
  constexpr std::size_t kMaxDashes = 255;
  // Checked before the count is cast to a byte: 256 dashes would be written as a count of 0 with
  // 256 dash records behind it.
  if (linetype.dashes.size() > kMaxDashes)
    throw std::runtime_error("DWG export cannot carry more than 255 dashes in linetype " +
                             linetype.name);
  ObjectBits bits(ObjectType::kLinetype, handle);
  tableHeader(bits, linetype.name);
  BitWriter& d = bits.data;
  d.text(ansi1252Text(linetype.description));
  d.bitDouble(linetype.patternLength);
  d.rawChar('A');
  d.rawChar(static_cast<std::uint8_t>(linetype.dashes.size()));
  // Only the length varies; the fields after it describe a shape or text in the dash and keep
  // neutral values, with a scale of 1. They must still be written, as every dash record has the
  // same layout.
  for (const double dash : linetype.dashes) {
    d.bitDouble(dash);
    d.bitShort(0);  // no shape
    d.rawDouble(0.0);
    d.rawDouble(0.0);
    d.bitDouble(1.0);
    d.bitDouble(0.0);
    d.bitShort(0);
  }
  for (int i = 0; i < 256; ++i)
    d.rawChar(0);  // the text area of complex linetypes
  tableOwner(bits, linetypeControl_);
  // One shape handle per dash, even though all are null, because a reader takes as many as the
  // dash count says.
  for (std::size_t i = 0; i < linetype.dashes.size(); ++i)
    bits.handles.handle(HandleCode::kHardPointer, kNoHandle);
  finish(bits);
}

void ObjectEncoder::writeStyle(const TextStyle& style, std::uint64_t handle) {
  ObjectBits bits(ObjectType::kStyle, handle);
  tableHeader(bits, style.name);
  BitWriter& d = bits.data;
  d.bit(false);  // vertical
  d.bit(false);  // shape file
  d.bitDouble(style.fixedHeight);
  d.bitDouble(style.widthFactor);
  d.bitDouble(style.oblique);
  d.rawChar(0);  // generation
  // The last height used. A fixed height of 0 leaves the height to each text, so 2.5 is given
  // instead, the same as TEXTSIZE in the header variables.
  d.bitDouble(style.fixedHeight > 0.0 ? style.fixedHeight : 2.5);
  d.text(ansi1252Text(style.font));
  d.text(ansi1252Text(style.bigFont));
  tableOwner(bits, styleControl_);
  finish(bits);
}

// The fields follow the order of the dimension part of the header variables: the two postfixes,
// the shared variables, then the two lineweights. An unknown text style falls back to "Standard".
void ObjectEncoder::writeDimensionStyle(const DimensionStyle& style, std::uint64_t handle) {
  ObjectBits bits(ObjectType::kDimStyle, handle);
  tableHeader(bits, style.name);
  BitWriter& d = bits.data;
  d.text(ansi1252Text(style.postfix));
  d.text(ansi1252Text(style.alternatePostfix));
  writeDimensionVariables(d, style.values);
  d.bitShort(0xFFFE);  // DIMLWD by block
  d.bitShort(0xFFFE);  // DIMLWE by block
  d.bit(false);        // flag 70
  tableOwner(bits, dimStyleControl_);
  bits.handles.handle(HandleCode::kHardPointer, styleHandle(style.textStyle));
  for (int i = 0; i < 4; ++i)
    bits.handles.handle(HandleCode::kHardPointer, kNoHandle);  // the standard arrow heads
  finish(bits);
}

void ObjectEncoder::writeBlockHeader(const SpaceRecord& space) {
  ObjectBits bits(ObjectType::kBlockHeader, space.header);
  tableHeader(bits, space.name);
  BitWriter& d = bits.data;
  const bool reference = space.definition != nullptr && space.definition->externalReference;
  // A leading star marks a generated name such as "*U12". The two spaces also start with one, so
  // the mode test keeps them from being marked anonymous.
  d.bit(space.mode == 0 && space.name.starts_with('*'));  // anonymous
  d.bit(space.hasAttributeDefinitions);
  d.bit(reference);
  d.bit(reference && space.definition->overlay);
  d.bit(false);  // not loaded: the file names the drawing, the reader finds it
  d.point3(space.base);
  d.text(reference ? ansi1252Text(space.definition->referencePath) : std::string());
  d.rawChar(0);  // no inserts listed
  d.text("");    // description
  d.bitLong(0);  // no preview
  tableOwner(bits, blockControl_);
  BitWriter& h = bits.handles;
  h.handle(HandleCode::kHardOwner, space.block);
  // An external reference lists no entities of its own: its drawing holds them.
  if (!reference) {
    // First and last entity of the chain that writeSpaceEntities links through prev and next; both
    // are 0 for an empty space.
    h.handle(HandleCode::kSoftPointer,
             space.entityHandles.empty() ? 0 : space.entityHandles.front());
    h.handle(HandleCode::kSoftPointer,
             space.entityHandles.empty() ? 0 : space.entityHandles.back());
  }
  h.handle(HandleCode::kHardOwner, space.endBlock);
  h.handle(HandleCode::kHardPointer, kNoHandle);  // layout
  finish(bits);
}

void ObjectEncoder::writeBlockEnds(const SpaceRecord& space) {
  // BLOCK and ENDBLK belong to their block header and sit on layer "0".
  const Entity boundary;
  // Mode 0 is used even for model and paper space, so that entityHeader writes the block header as
  // owner. The two records stand outside the entity chain and therefore carry no links.
  const EntityPlace place{.mode = 0, .owner = space.header, .linked = false};
  ObjectBits block(ObjectType::kBlock, space.block);
  entityHeader(block, boundary, place);
  block.data.text(ansi1252Text(space.name));
  finish(block);
  ObjectBits end(ObjectType::kEndBlock, space.endBlock);
  entityHeader(end, boundary, place);
  finish(end);
}

// Links each entity to its neighbours by index, relying on entityHandles having one handle per
// entity in the same order. With handles 100, 105 and 106 the middle one gets prev 100 and next
// 106; handles reserved for children are not part of the chain, and 0 marks either end.
void ObjectEncoder::writeSpaceEntities(const SpaceRecord& space) {
  const std::vector<Entity>& entities = *space.entities;
  for (std::size_t i = 0; i < entities.size(); ++i) {
    const EntityPlace place{
        .mode = space.mode,
        .owner = space.header,
        .prev = i > 0 ? space.entityHandles[i - 1] : 0,
        .next = i + 1 < entities.size() ? space.entityHandles[i + 1] : 0,
    };
    encodeEntity(*this, entities[i], space.entityHandles[i], place);
  }
}

}  // namespace kv::dwg
