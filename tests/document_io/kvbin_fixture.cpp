// Document parts for the native file tests and the helpers that write, read and re-seal images.
#include "tests/document_io/kvbin_fixture.h"

#include <gtest/gtest.h>
#include <zlib.h>

#include <cstring>
#include <sstream>
#include <stdexcept>

#include "core/cad_source/cad_entity_source.h"
#include "core/cad_source/spatial_source.h"
#include "core/codec/binary_record_writer.h"
#include "core/codec/little_endian.h"
#include "document_io/kvbin/entity_records.h"
#include "document_io/kvbin/kvbin_layout.h"
#include "document_io/kvbin/layer_records.h"
#include "document_io/kvbin/packed_entity_records.h"

namespace kv::test {

namespace {

// Builds the drawings for the native file tests, turns them into byte images and back, and
// compares what was read with what was written. Data runs from makeRichParts through writeImage
// and readImage to expectSameContent, which goes through layers, entities, block definitions,
// instances and the scale and height values in turn. Helpers that change an image end with
// resealImage, since the header's length and CRC must describe the final payload. Comparisons use
// gtest macros, so a failed ASSERT leaves only the helper it stands in and the caller carries on.
EntityStyle styleOn(std::int32_t layer, std::uint32_t color) {
  EntityStyle style;
  style.layerId = layer;
  style.color = color;
  style.flags = 0;
  return style;
}

// The result points to a const object, so a caller that wants to change the source has to copy it
// first, as makeRichParts does for the point.
std::shared_ptr<const CadEntitySource> spatialSource(double value) {
  return makeSpatialSource(nullptr, {SpatialSourceField{"Kalvenor.Elevation", 1, {value}}});
}

// Only EXPECT is used, so one run reports each field that differs. A field added to
// SurfaceMaterial goes unchecked until it gets a line here.
void expectSameMaterial(const SurfaceMaterial& a, const SurfaceMaterial& b) {
  EXPECT_EQ(a.kind, b.kind);
  EXPECT_EQ(a.color, b.color);
  EXPECT_EQ(a.opacity, b.opacity);
  EXPECT_EQ(a.params, b.params);
  EXPECT_EQ(a.patternScale, b.patternScale);
  EXPECT_EQ(a.patternAngle, b.patternAngle);
  EXPECT_EQ(a.imagePath, b.imagePath);
  EXPECT_EQ(a.strings, b.strings);
  EXPECT_EQ(a.patternName, b.patternName);
  EXPECT_EQ(a.patternLines, b.patternLines);
  EXPECT_EQ(a.segments, b.segments);
}

void expectSameSource(const CadEntitySource* a, const CadEntitySource* b) {
  // Requires both sources to be present or both absent. After this line a test of one pointer is
  // enough for both.
  ASSERT_EQ(a == nullptr, b == nullptr);
  if (a == nullptr) return;
  EXPECT_EQ(a->kind, b->kind);
  // Payloads and previews are compared by content, not by address, because the reader builds its
  // own objects.
  ASSERT_EQ(a->payload == nullptr, b->payload == nullptr);
  if (a->payload) {
    EXPECT_EQ(*a->payload, *b->payload);
  }
  EXPECT_EQ(a->placement.tx, b->placement.tx);
  EXPECT_EQ(a->placement.ty, b->placement.ty);
  EXPECT_EQ(a->placement.m00, b->placement.m00);
  EXPECT_EQ(a->placement.m01, b->placement.m01);
  EXPECT_EQ(a->placement.m10, b->placement.m10);
  EXPECT_EQ(a->placement.m11, b->placement.m11);
  ASSERT_EQ(a->preview == nullptr, b->preview == nullptr);
  if (a->preview) {
    EXPECT_EQ(a->preview->width, b->preview->width);
    EXPECT_EQ(a->preview->height, b->preview->height);
    EXPECT_EQ(a->preview->pixels, b->preview->pixels);
  }
}

// Compares exactly, without a tolerance: a double written as its bits comes back as the same
// double.
void expectSamePlacement(const AffineFunction2D& a, const AffineFunction2D& b) {
  EXPECT_EQ(a.tx, b.tx);
  EXPECT_EQ(a.ty, b.ty);
  EXPECT_EQ(a.m00, b.m00);
  EXPECT_EQ(a.m01, b.m01);
  EXPECT_EQ(a.m10, b.m10);
  EXPECT_EQ(a.m11, b.m11);
}

void expectSameEntity(const GeometryStore& a, const GeometryStore& b, std::uint64_t id) {
  SCOPED_TRACE("entity " + std::to_string(id));
  ASSERT_TRUE(b.containsEntity(id));
  // The kinds must agree before the switch, which picks the lookup from the first store's kind and
  // then dereferences the second store's record without a null check.
  ASSERT_EQ(a.entityKind(id), b.entityKind(id));
  EXPECT_EQ(a.entityStyleOrDefault(id), b.entityStyleOrDefault(id));
  EXPECT_EQ(a.entityHandle(id), b.entityHandle(id));
  expectSameSource(a.cadSource(id).get(), b.cadSource(id).get());
  switch (static_cast<EntityKind>(a.entityKind(id))) {
    case EntityKind::kLine: {
      const LineRecord x = *a.findLine(id);
      const LineRecord y = *b.findLine(id);
      EXPECT_EQ(x.a, y.a);
      EXPECT_EQ(x.b, y.b);
      EXPECT_EQ(x.isRay, y.isRay);
      break;
    }
    // Polylines and curves share one path record. The points, the vertices and the spline data are
    // compared separately, so a path that comes back in another of these forms is noticed.
    case EntityKind::kPolyline:
    case EntityKind::kCurve: {
      const PathRecord* x = a.pathRecord(id);
      const PathRecord* y = b.pathRecord(id);
      EXPECT_EQ(a.copyPathPoints(id), b.copyPathPoints(id));
      EXPECT_EQ(x->vertices, y->vertices);
      EXPECT_EQ(x->spline, y->spline);
      EXPECT_EQ(x->closed, y->closed);
      break;
    }
    case EntityKind::kSurface:
      EXPECT_EQ(a.surfaceLoops(id), b.surfaceLoops(id));
      expectSameMaterial(*a.surfaceHatch(id), *b.surfaceHatch(id));
      break;
    case EntityKind::kPoint:
      EXPECT_EQ(a.findPoint(id)->position, b.findPoint(id)->position);
      break;
    case EntityKind::kDimension: {
      const DimensionRecord x = *a.findDimension(id);
      const DimensionRecord y = *b.findDimension(id);
      EXPECT_EQ(x.p1, y.p1);
      EXPECT_EQ(x.p2, y.p2);
      EXPECT_EQ(x.p3, y.p3);
      EXPECT_EQ(x.dimensionType, y.dimensionType);
      EXPECT_EQ(x.angle, y.angle);
      EXPECT_EQ(x.styleName, y.styleName);
      EXPECT_EQ(x.textOverride, y.textOverride);
      EXPECT_EQ(x.metadata, y.metadata);
      break;
    }
    case EntityKind::kText: {
      const TextRecord* x = a.textRecord(id);
      const TextRecord* y = b.textRecord(id);
      EXPECT_EQ(x->position, y->position);
      EXPECT_EQ(x->height, y->height);
      EXPECT_EQ(x->rotation, y->rotation);
      EXPECT_EQ(x->text, y->text);
      EXPECT_EQ(x->font, y->font);
      EXPECT_EQ(x->isMText, y->isMText);
      EXPECT_EQ(x->boxWidth, y->boxWidth);
      EXPECT_EQ(x->lineSpacing, y->lineSpacing);
      break;
    }
    // A kind without a comparison above fails the test instead of passing unchecked, so a new
    // entity kind needs its own case.
    default:
      ADD_FAILURE() << "unexpected kind";
  }
}

}  // namespace

// The initialiser is positional and must follow the member order of KvbinSource. The two linetype
// scales stand side by side, and swapping them would still compile.
KvbinSource KvbinParts::source() {
  return KvbinSource{store,
                     layers,
                     blocks,
                     linetypeScale,
                     entityLinetypeScale,
                     entitySolarHeights,
                     blockSolarHeights};
}

// Works in dependency order: layers first, then entities, then handles and sources, then blocks
// that refer to the entity ids, and last the heights keyed by entity and instance ids. The ids are
// not handed out, so tests find things again by position or by block handle.
KvbinParts makeRichParts() {
  KvbinParts parts;
  const std::uint32_t walls = *parts.layers.ensureLayer("Walls");
  parts.layers.setLayerColor(walls, 0x336699);
  parts.layers.setLayerLocked(walls, true);
  // The layer just added is the last record, so back() is Walls. Another layer added before this
  // line would receive the lineweight and plot style instead.
  parts.layers.mutableRecords().back().sourceLineweight = 35;
  parts.layers.mutableRecords().back().sourcePlotStyleHandle = "Heavy";
  // The records were edited in place and not through the layer setters, so the index is rebuilt
  // before the table is used again.
  parts.layers.rebuildIndex();
  parts.layers.setCurrentLayer(walls);

  GeometryStore& store = parts.store;
  EntityStyle lineStyle = styleOn(1, 0xFF0000);
  lineStyle.linetypeScale = 2.5f;
  lineStyle.plotColorIndex = 7;
  Vec2 a{1, 2};
  Vec2 b{30, 40};
  // Stays the first entity added: the test of dropped and kept tail values takes the first id in
  // the store for this line and expects its scale of 2.5 and its height of 1e12.
  const std::uint64_t line = store.addLine(a, b, lineStyle);
  const std::vector<PolylineVertex> vertices = {
      {{0, 0}, 0.5, 1.0, 2.0}, {{10, 0}, 0.0, 0.0, 0.0}, {{10, 10}, -1.0, 0.0, 0.0}};
  store.addPolyline(vertices, true, styleOn(0, 0x00FF00));
  // The same three points are stored twice, as an open polyline and as a closed curve, so kind and
  // closed flag must survive on their own and cannot be worked out from the points.
  const std::vector<Vec2> open = {{0, 0}, {5, 5}, {9, 1}};
  store.addPath(open, false, EntityKind::kPolyline, styleOn(1, 0x0000FF));
  store.addPath(open, true, EntityKind::kCurve, styleOn(0, 0x123456));
  // Three control points of degree 2 need 3 + 2 + 1 = 6 knots, which is the number given. The
  // middle weight of 0.5 makes the curve rational, so lost weights would show in the comparison.
  NurbsCurveData spline;
  spline.degree = 2;
  spline.flags = 0xABCD;
  spline.controlPoints = {{0, 0}, {5, 10}, {10, 0}};
  spline.knots = {0, 0, 0, 1, 1, 1};
  spline.weights = {1.0, 0.5, 1.0};
  store.addNativeSpline(spline, styleOn(0, 0x445566));

  // The kind is an image, yet hatch lines and segments are filled in as well. The comparison
  // covers them, so the file has to keep these fields whatever the kind is. The empty string
  // between two others checks that the list keeps its positions.
  SurfaceMaterial material;
  material.kind = kMaterialImage;
  material.color = 0x102030;
  material.opacity = 0.5;
  material.imagePath = "images/brick.png";
  material.strings = {"a", "", "ccc", "d"};
  material.patternName = "ANSI31";
  material.segments = {{{0, 0}, {1, 1}}, {{2, 2}, {3, 1}}};
  material.patternLines = {HatchLineFamily{0.785, {0, 0}, {0, 3.175}, {2.0, -1.0, 0.0}}};
  EntityStyle surfaceStyle = styleOn(1, 0x777777);
  surfaceStyle.generatedOutput = 1;
  surfaceStyle.flags = 0x8000;
  // The loops have four and three points, so a reader that applied one loop's length to the other
  // would be caught.
  const std::uint64_t surface = store.addSurface(
      {{{0, 0}, {20, 0}, {20, 20}, {0, 20}}, {{5, 5}, {6, 5}, {6, 6}}}, surfaceStyle, material);

  Vec2 p{7, 8};
  const std::uint64_t point = store.addPoint(p, styleOn(0, 0xFFFFFF));
  DimensionMetadata meta;
  meta.precision = 3;
  meta.textPrefix = "L=";
  meta.sourceFont = "fonts/romans.shx";
  meta.hasTextRotation = 1;
  meta.textRotation = 0.25;
  meta.dimScale = 2.0;
  meta.sourceOptions = {1, 0, 0, 2, -1, 3, 8, 0, 0};
  Vec2 d1{0, 0};
  Vec2 d2{10, 0};
  Vec2 d3{5, 3};
  // This dimension carries an override text and filled metadata. The next one has an empty
  // override and default metadata, so both ends are covered.
  store.addDimension(d1, d2, d3, styleOn(0, 0), 0, 0.5, "ISO-25", "<> mm", meta);
  Vec2 e1{0, 1};
  Vec2 e2{4, 1};
  Vec2 e3{2, 2};
  store.addDimension(e1, e2, e3, styleOn(0, 0), 1, 0.0, "Standard", "", DimensionMetadata{});
  Vec2 t{3, 4};
  const std::uint64_t text =
      store.addText(t, "First line\nsecond", 2.5, 0.1, styleOn(1, 0xFF00FF), "kept", 1, 40.0, 1.5);

  // Only the text and the point get handles. The other entities go through the writer without one.
  store.setEntityHandle(text, 0x2AF);
  store.setEntityHandle(point, 0x10);
  // spatialSource returns a pointer to const, so its value is copied into a fresh object that can
  // still take a placement and a preview before the store gets it.
  auto pointSource = makeCadEntitySource();
  *pointSource = *spatialSource(4.5);
  pointSource->placement.tx = 1.5;
  auto preview = std::make_shared<CadRasterPreview>();
  preview->width = 2;
  preview->height = 1;
  // Two pixels in one row at four bytes each make the 8 bytes; the buffer has to be resized along
  // with width or height.
  preview->pixels = std::vector<std::byte>(8, std::byte{0x7F});
  pointSource->preview = preview;
  store.setCadSource(point, pointSource);

  BlockTree& blocks = parts.blocks;
  // Inner is defined before Outer because the nested insert below needs its definition id.
  const std::uint32_t inner = blocks.addDefinition("Inner", "1A", {1, 1});
  const std::uint64_t lineComponent = blocks.addComponent(inner, line, "LINE", "1B");
  blocks.findDefinition(inner)->memberEntityIds = {line};
  blocks.setDefinitionBaseZ(inner, 3.5);
  blocks.setDefinitionXrefPath(inner, true, true, "refs/inner.dwg");
  const std::uint32_t outer = blocks.addDefinition("Outer", "2A", {0, 0});
  blocks.addComponent(outer, surface, "SURFACE", "2B");
  blocks.findDefinition(outer)->memberEntityIds = {surface};
  AffineFunction2D shift;
  shift.tx = 5;
  shift.ty = 7;
  // The insert is a component of Outer that places Inner. Its id is kept because the child
  // instance has to name it as the component it came from.
  const std::uint64_t nested = blocks.addNestedInsert(outer, inner, shift, "2C");
  // A quarter turn with a shift of 100 along x. All four matrix entries differ from the identity,
  // so a swapped or dropped one is seen.
  AffineFunction2D place;
  place.tx = 100;
  place.m00 = 0.0;
  place.m01 = -1.0;
  place.m10 = 1.0;
  place.m11 = 0.0;
  // Two zeros mean no parent instance and no parent component. The child on the next line names
  // both, this instance and the nested insert.
  const std::uint64_t top = blocks.addInstance(outer, place, 0, 0, "3A");
  const std::uint64_t child = blocks.addInstance(inner, shift, top, nested, "3B");
  // Looked up after both instances exist, so adding an instance cannot leave the pointer stale.
  BlockInstance* topInstance = blocks.findInstance(top);
  topInstance->titleFields = {{"TITLE", "Ground floor"}, {"SHEET", "A-101"}};
  topInstance->sourceHandle = 0x5A;
  topInstance->textSource = spatialSource(1.0);
  blocks.findComponent(lineComponent)->textSource = spatialSource(2.0);
  Matrix4 matrix{};
  // Indices 0, 5, 10 and 15 are the multiples of 5 below 16 and form the diagonal, which gives an
  // identity matrix. Entry 3 is then set to 9 so that the matrix is not the identity.
  for (std::size_t i = 0; i < 16; ++i)
    matrix[i] = (i % 5 == 0) ? 1.0 : 0.0;
  matrix[3] = 9.0;
  blocks.setComponentTransform3d(nested, matrix);
  blocks.setInstanceTransform3d(child, matrix);

  // The two scales differ from each other and from 1.0, so neither a swap nor a fallback to the
  // default can pass unnoticed.
  parts.linetypeScale = 2.0;
  parts.entityLinetypeScale = 0.5;
  parts.entitySolarHeights = {{point, 12.0}, {line, 1e12}};
  parts.blockSolarHeights = {{top, 6.0}};
  return parts;
}

// Each call uses a fresh stream, so the image starts at byte 0 and header offsets can serve
// directly as string indices. Binary mode keeps newline bytes as they are.
std::string writeImage(KvbinParts& parts) {
  std::stringstream out(std::ios::in | std::ios::out | std::ios::binary);
  writeKvbinParts(out, parts.source());
  return out.str();
}

// Writes a 16-byte head for each entity (kind, record version, style word, body length and id, or
// 1 + 1 + 2 + 4 + 8) and then the body. The length goes out ahead of the body, so it is computed
// from the store and not measured.
std::string fixedEntityRecords(const GeometryStore& store, const std::vector<std::uint64_t>& ids) {
  std::ostringstream out(std::ios::binary);
  BinaryRecordWriter writer{&out, nullptr, 0};
  for (std::uint64_t id : ids) {
    writer.writeU8(store.entityKind(id));
    writer.writeU8(kKvbinEntityRecordVersion);
    writer.writeU16(kvbinStyleWord(store.entityStyleOrDefault(id)));
    writer.writeU32(kvbinEntityBodyLength(store, id));
    writer.writeU64(id);
    writeKvbinEntity(writer, store, id);
  }
  return out.str();
}

std::string writeFixedLayoutImage(KvbinParts& parts) {
  std::string image = writeImage(parts);
  // The entity section follows the header and the layer records. With layer 0 alone it would start
  // at 64 + 49 = 113.
  std::size_t at = kKvbinHeaderBytes;
  for (const LayerRecord& layer : parts.layers.records())
    at += kvbinLayerRecordSize(layer);
  const std::vector<std::uint64_t> ids(parts.store.entityIds().begin(),
                                       parts.store.entityIds().end());
  // Packs the same entities a second time on their own. The result gives the length of the section
  // to cut out and lets the next check confirm that it really lies at this offset.
  std::ostringstream packed(std::ios::binary);
  BinaryRecordWriter writer{&packed, nullptr, 0};
  writeKvbinPackedEntities(writer, parts.store, ids, planKvbinPackedEntities(parts.store, ids));
  const std::string section = packed.str();
  // An EXPECT, because gtest's ASSERT macros cannot be used in a function that returns a value.
  EXPECT_EQ(image.compare(at, section.size(), section), 0) << "no packed section at " << at;
  image.replace(at, section.size(), fixedEntityRecords(parts.store, ids));
  // Only two bytes are replaced: the upper half of this header word holds the header size and must
  // stay 64.
  storeU16Le(reinterpret_cast<std::byte*>(image.data() + 8), kKvbinFixedRecordsVersion);
  // Comes last, since fixed records differ in length from the packed section and both length and
  // CRC depend on the final bytes.
  resealImage(image);
  return image;
}

KvbinContent readImage(const std::string& image) {
  std::istringstream in(image, std::ios::binary);
  KvbinContent content;
  readKvbinParts(in, content);
  return content;
}

std::string readError(const std::string& image) {
  try {
    // The content is thrown away; what counts is whether reading throws.
    readImage(image);
  } catch (const std::exception& error) {
    return error.what();
  }
  return {};
}

// Reads little-endian whatever the host's byte order. The offset must leave four bytes in the
// image, as there is no range check.
std::uint32_t loadU32(const std::string& image, std::size_t offset) {
  return loadU32Le(reinterpret_cast<const std::byte*>(image.data() + offset));
}

std::uint64_t loadU64(const std::string& image, std::size_t offset) {
  return loadU64Le(reinterpret_cast<const std::byte*>(image.data() + offset));
}

void storeU32(std::string& image, std::size_t offset, std::uint32_t value) {
  storeU32Le(reinterpret_cast<std::byte*>(image.data() + offset), value);
}

// The payload is what follows the 64-byte header: a 169-byte image gets the length 105. The image
// must hold a whole header, or the subtraction would wrap around. Counts and flags in the header
// are left alone, so a test that changes what they describe has to update them itself.
void resealImage(std::string& image) {
  storeU64Le(reinterpret_cast<std::byte*>(image.data() + 48), image.size() - 64);
  const auto* payload = reinterpret_cast<const Bytef*>(image.data() + 64);
  storeU32(image, 56, static_cast<std::uint32_t>(crc32(0L, payload, image.size() - 64)));
}

namespace {

// The file keeps the clip's polygon and flags; bounds, hash and shape are rebuilt from them
// and a loaded boundary starts a new generation.
void expectSameClip(const XclipBoundary& x, const XclipBoundary& y) {
  EXPECT_EQ(x.state, y.state);
  EXPECT_EQ(x.shape, y.shape);
  EXPECT_EQ(x.inverted, y.inverted);
  // Vertex order counts here, so a polygon that came back with the opposite winding would fail.
  EXPECT_EQ(x.polygon, y.polygon);
  EXPECT_EQ(x.bounds, y.bounds);
  EXPECT_EQ(x.hash, y.hash);
}

void expectSameAttributes(const std::vector<BlockAttributeValue>& x,
                          const std::vector<BlockAttributeValue>& y) {
  // The sizes must match before the loop indexes both lists.
  ASSERT_EQ(x.size(), y.size());
  for (std::size_t k = 0; k < x.size(); ++k) {
    EXPECT_EQ(x[k].tag, y[k].tag);
    EXPECT_EQ(x[k].value, y[k].value);
    EXPECT_EQ(x[k].hasPlacement, y[k].hasPlacement);
    EXPECT_EQ(x[k].invisible, y[k].invisible);
    // Placements are compared even when hasPlacement is 0, so an unused placement has to come back
    // with the value it had.
    expectSamePlacement(x[k].placement, y[k].placement);
  }
}

}  // namespace

// An ASSERT in this function ends the whole comparison, so a wrong number of definitions, for
// example, also hides differences in instances and scales. Definitions, components and instances
// are paired by index, which makes their order part of what is checked.
void expectSameContent(KvbinParts& expected, KvbinContent& actual) {
  EXPECT_EQ(expected.layers.records(), actual.layers.records());
  EXPECT_EQ(expected.layers.currentLayerId(), actual.layers.currentLayerId());
  // Copied into vectors so that one comparison covers both the set of ids and their order.
  const std::vector<std::uint64_t> ids(expected.store.entityIds().begin(),
                                       expected.store.entityIds().end());
  const std::vector<std::uint64_t> readIds(actual.store.entityIds().begin(),
                                           actual.store.entityIds().end());
  ASSERT_EQ(ids, readIds);
  for (std::uint64_t id : ids)
    expectSameEntity(expected.store, actual.store, id);

  const auto& defsA = expected.blocks.definitions();
  const auto& defsB = actual.blocks.definitions();
  ASSERT_EQ(defsA.size(), defsB.size());
  for (std::size_t i = 0; i < defsA.size(); ++i) {
    SCOPED_TRACE("definition " + std::to_string(i));
    const BlockDefinition& x = defsA[i];
    const BlockDefinition& y = defsB[i];
    EXPECT_EQ(x.id, y.id);
    EXPECT_EQ(x.name, y.name);
    EXPECT_EQ(x.handle, y.handle);
    EXPECT_EQ(x.memberEntityIds, y.memberEntityIds);
    EXPECT_EQ(x.bounds, y.bounds);
    EXPECT_EQ(x.parameters, y.parameters);
    EXPECT_EQ(x.boundsValid, y.boundsValid);
    EXPECT_EQ(x.titleBlock, y.titleBlock);
    EXPECT_EQ(x.baseZ, y.baseZ);
    EXPECT_EQ(x.basePoint, y.basePoint);
    EXPECT_EQ(x.externalReference, y.externalReference);
    EXPECT_EQ(x.overlay, y.overlay);
    EXPECT_EQ(x.referencePath, y.referencePath);
    EXPECT_EQ(x.dynamicSourceDefinitionId, y.dynamicSourceDefinitionId);
    EXPECT_EQ(x.layoutName, y.layoutName);
    EXPECT_EQ(x.layoutTabOrder, y.layoutTabOrder);
    ASSERT_EQ(x.components.size(), y.components.size());
    for (std::size_t k = 0; k < x.components.size(); ++k) {
      const BlockComponent& c = x.components[k];
      const BlockComponent& d = y.components[k];
      EXPECT_EQ(c.componentId, d.componentId);
      EXPECT_EQ(c.kind, d.kind);
      EXPECT_EQ(c.entityId, d.entityId);
      EXPECT_EQ(c.definitionId, d.definitionId);
      expectSamePlacement(c.placement, d.placement);
      EXPECT_EQ(c.locked, d.locked);
      EXPECT_EQ(c.name, d.name);
      EXPECT_EQ(c.handle, d.handle);
      expectSameSource(c.textSource.get(), d.textSource.get());
      expectSameClip(c.clip, d.clip);
      EXPECT_EQ(c.attributeTag, d.attributeTag);
      expectSameAttributes(c.attributeValues, d.attributeValues);
      EXPECT_EQ(c.insertStyle, d.insertStyle);
      // Both trees are asked with the same component id. Null on both sides means that neither
      // holds a matrix, which counts as equal.
      const Matrix4* m = expected.blocks.componentTransform3d(c.componentId);
      const Matrix4* n = actual.blocks.componentTransform3d(c.componentId);
      ASSERT_EQ(m == nullptr, n == nullptr);
      if (m) {
        EXPECT_EQ(*m, *n);
      }
    }
  }
  const auto& instA = expected.blocks.instances();
  const auto& instB = actual.blocks.instances();
  ASSERT_EQ(instA.size(), instB.size());
  for (std::size_t i = 0; i < instA.size(); ++i) {
    SCOPED_TRACE("instance " + std::to_string(i));
    const BlockInstance& x = instA[i];
    const BlockInstance& y = instB[i];
    EXPECT_EQ(x.instanceId, y.instanceId);
    EXPECT_EQ(x.sequence, y.sequence);
    EXPECT_EQ(x.branch, y.branch);
    EXPECT_EQ(x.definitionId, y.definitionId);
    expectSamePlacement(x.placement, y.placement);
    EXPECT_EQ(x.parentInstanceId, y.parentInstanceId);
    EXPECT_EQ(x.parentComponentId, y.parentComponentId);
    EXPECT_EQ(x.locked, y.locked);
    EXPECT_EQ(x.handle, y.handle);
    ASSERT_EQ(x.titleFields.size(), y.titleFields.size());
    for (std::size_t k = 0; k < x.titleFields.size(); ++k) {
      EXPECT_EQ(x.titleFields[k].first, y.titleFields[k].first);
      EXPECT_EQ(x.titleFields[k].second, y.titleFields[k].second);
    }
    expectSameClip(x.clip, y.clip);
    expectSameAttributes(x.attributeValues, y.attributeValues);
    EXPECT_EQ(x.insertStyle, y.insertStyle);
    EXPECT_EQ(x.sourceHandle, y.sourceHandle);
    expectSameSource(x.textSource.get(), y.textSource.get());
    // Presence must agree before the dereference: a matrix that only one side has is a difference
    // in itself.
    const Matrix4* m = expected.blocks.instanceTransform3d(x.instanceId);
    const Matrix4* n = actual.blocks.instanceTransform3d(x.instanceId);
    ASSERT_EQ(m == nullptr, n == nullptr);
    if (m) {
      EXPECT_EQ(*m, *n);
    }
  }
  EXPECT_EQ(expected.linetypeScale, actual.linetypeScale);
  EXPECT_EQ(expected.entityLinetypeScale, actual.entityLinetypeScale);
  EXPECT_EQ(expected.entitySolarHeights, actual.entitySolarHeights);
  EXPECT_EQ(expected.blockSolarHeights, actual.blockSolarHeights);
}

std::string writeError(KvbinParts& parts) {
  std::stringstream out(std::ios::in | std::ios::out | std::ios::binary);
  // With bytes already in the stream, the check below notices both appended output and a writer
  // that went back and overwrote the start.
  out << "marker";
  try {
    writeKvbinParts(out, parts.source());
  } catch (const std::exception& error) {
    EXPECT_EQ(out.str(), "marker") << "bytes were written before the refusal";
    return error.what();
  }
  return {};
}

// KvbinParts adds no data of its own to KvbinContent, so the braces copy the content into the base
// part and leave the original usable.
KvbinParts partsFrom(const KvbinContent& content) {
  return KvbinParts{content};
}

// The scales change names on the way: linetypeScale becomes ltScale and entityLinetypeScale
// becomes celtScale. contentOf maps them back, so a field added to one function belongs in the
// other too.
Document documentFrom(const KvbinParts& parts) {
  Document document;
  document.store = parts.store;
  document.layers = parts.layers;
  document.blocks = parts.blocks;
  document.ltScale = parts.linetypeScale;
  document.celtScale = parts.entityLinetypeScale;
  document.solarHeights = parts.entitySolarHeights;
  document.blockSolarHeights = parts.blockSolarHeights;
  return document;
}

KvbinContent contentOf(const Document& document) {
  KvbinContent content;
  content.store = document.store;
  content.layers = document.layers;
  content.blocks = document.blocks;
  content.linetypeScale = document.ltScale;
  content.entityLinetypeScale = document.celtScale;
  content.entitySolarHeights = document.solarHeights;
  content.blockSolarHeights = document.blockSolarHeights;
  return content;
}

}  // namespace kv::test
