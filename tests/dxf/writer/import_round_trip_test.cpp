// What the writer wrote, imported into a fresh document: the same layers, geometry, texts,
// definitions, components, instances and attribute values as the document it came from.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <optional>
#include <sstream>
#include <string>
#include <tuple>
#include <unordered_map>
#include <vector>

#include "core/cad_source/cad_entity_source.h"
#include "core/cad_source/curve_frame.h"
#include "core/hatch/hatch_families.h"
#include "core/polygon/face_edge_mask.h"
#include "document_io/kvbin/kvbin_document.h"
#include "document_io/native/native_file.h"
#include "dwg/dwg_import_options.h"
#include "dwg/validation/dwg_validation_report.h"
#include "dxf/import/dxf_import.h"
#include "dxf/writer/dxf_hatch_writer.h"
#include "tests/dxf/writer/dxf_writer_test_support.h"
#include "tests/dxf/writer/every_kind_drawing.h"

namespace kv::test {
namespace {

// One compared thing: what it is and where ("line in DOOR"), its exact strings, and its numbers
// compared within 1e-9.
struct RoundTripItem {
  // The kind carries the owner's name as well, so equal geometry in two definitions never pairs
  // up: the sort separates it by this string first.
  std::string kind;
  std::string strings;
  // The meaning of each number depends on its position, and the count may vary within one kind, so
  // the lengths must match before the values are compared.
  std::vector<double> numbers;

  // Orders by kind, then strings, then the exact numbers. The sort needs a strict order, so the
  // 1e-9 tolerance has no place here; it applies only after the items are paired by index.
  bool operator<(const RoundTripItem& other) const {
    return std::tie(kind, strings, numbers) < std::tie(other.kind, other.strings, other.numbers);
  }
};

// Folds ASCII letters only and leaves bytes of other UTF-8 characters as they are. Layer names,
// definition names and tags pass through it, so a difference in their case alone does not count as
// a change.
std::string upper(std::string text) {
  for (char& c : text)
    if (c >= 'a' && c <= 'z') c = static_cast<char>(c - 'a' + 'A');
  return text;
}

// Appends the translation, then the image of the x axis, then that of the y axis. A quarter turn
// at (10, 0) gives 10, 0, 0, 1, -1, 0.
void appendPlacement(std::vector<double>& numbers, const AffineFunction2D& placement) {
  numbers.insert(numbers.end(), {placement.tx, placement.ty, placement.m00, placement.m10,
                                 placement.m01, placement.m11});
}

// Layouts and dimension blocks are the import's own additions and are not compared.
bool isComparedDefinition(const BlockDefinition& definition) {
  return !definition.name.starts_with("*");
}

// Flattens a document into a sorted list in which no entity, definition or instance id appears,
// because a fresh import hands out its own. Definitions are referred to by name and owners by the
// text in the kind. The image keeps a reference to the document, which must outlive it.
class RoundTripImage {
 public:
  // Collects layers, then loose entities, then definitions with their contents, then top-level
  // instances, and sorts at the end. The owner map has to be complete before the loose entities
  // are picked out, since that is decided by absence from the map.
  explicit RoundTripImage(Document& document) : document_(document) {
    for (const LayerRecord& layer : document.layers.records())
      add("layer", upper(layer.name), {static_cast<double>(layer.color)});
    // Only the presence of an id matters below. Definitions that are not compared are entered too,
    // otherwise their entities would be listed as model entities.
    std::unordered_map<std::uint64_t, const BlockDefinition*> ownerOf;
    for (const BlockDefinition& definition : document.blocks.definitions()) {
      for (const BlockComponent& component : definition.components)
        if (component.kind == kBlockComponentEntity) ownerOf[component.entityId] = &definition;
      // An entity can be tied to a definition by a component or by the member list, so both are
      // read; an id found in both simply overwrites its entry.
      for (const std::uint64_t member : definition.memberEntityIds)
        ownerOf[member] = &definition;
    }
    for (const std::uint64_t id : document.store.entityIds())
      if (!ownerOf.contains(id)) addEntity(id, "model");
    for (const BlockDefinition& definition : document.blocks.definitions()) {
      // Skipping the definition drops its entities from the image altogether, because the owner
      // map has already kept them out of the model.
      if (!isComparedDefinition(definition)) continue;
      const std::string where = upper(definition.name);
      add("definition", where, {definition.basePoint.x, definition.basePoint.y});
      for (const BlockComponent& component : definition.components) {
        // A component is either an entity, compared like any other under the definition's name, or
        // a nested insert, handled by the rest of the loop body.
        if (component.kind == kBlockComponentEntity) {
          addEntity(component.entityId, where);
          continue;
        }
        std::vector<double> numbers;
        appendPlacement(numbers, component.placement);
        // The definition id differs between documents, so the nested insert is identified by the
        // name it resolves to and by its placement.
        add("nested insert in " + where, definitionName(component.definitionId), numbers);
        // The values are placed by the component's own placement, so these texts are in the
        // coordinates of the enclosing definition and are filed under its name.
        addAttributeTexts(component.definitionId, component.placement, component.attributeValues,
                          where);
      }
    }
    for (const BlockInstance& instance : document.blocks.instances()) {
      const BlockDefinition* definition = document.blocks.findDefinition(instance.definitionId);
      // An instance with a parent repeats a nested insert that its parent's definition has already
      // contributed, so only top-level instances are listed. One whose definition cannot be found
      // is left out as well.
      if (instance.parentInstanceId != 0 || definition == nullptr ||
          !isComparedDefinition(*definition))
        continue;
      std::vector<double> numbers;
      appendPlacement(numbers, instance.placement);
      add("instance", definitionName(instance.definitionId), numbers);
      addAttributeTexts(instance.definitionId, instance.placement, instance.attributeValues,
                        "model");
    }
    // Store order and definition order may differ between the two documents. Sorting makes the
    // list depend on content alone, so that expectSameItems can walk both lists by index.
    std::sort(items_.begin(), items_.end());
  }

  const std::vector<RoundTripItem>& items() const { return items_; }

 private:
  // An id without a definition becomes "?", so a nested insert with a broken reference still
  // yields an item that can be compared and printed.
  std::string definitionName(std::uint32_t id) const {
    const BlockDefinition* definition = document_.blocks.findDefinition(id);
    return definition == nullptr ? "?" : upper(definition->name);
  }

  // An attribute value shows as its prototype's text carried by the insert's placement; the
  // import reads an ATTRIB as that text, so both sides are compared in that form.
  void addAttributeTexts(std::uint32_t definitionId, const AffineFunction2D& placement,
                         const std::vector<BlockAttributeValue>& values, const std::string& where) {
    const BlockDefinition* definition = document_.blocks.findDefinition(definitionId);
    if (definition == nullptr) return;
    // Each value is matched by tag, ignoring case, with the text components of the definition. A
    // value whose tag has no prototype adds nothing, and two prototypes with the same tag add two
    // texts.
    for (const BlockAttributeValue& value : values) {
      for (const BlockComponent& component : definition->components) {
        const TextRecord* prototype = document_.store.textRecord(component.entityId);
        if (prototype == nullptr || upper(component.attributeTag) != upper(value.tag)) continue;
        const Vec2 position = placement.apply(prototype->position);
        // The text's baseline direction and its upright direction are carried through the linear
        // part separately, because a placement may scale them differently or mirror one. With
        // rotation 0, height 2.5 and a quarter turn scaled by 2, along is (0, 2) and up is (-2,
        // 0), giving height 5 and angle pi/2.
        const double a = prototype->rotation;
        const Vec2 along = placement.applyLinear({std::cos(a), std::sin(a)});
        const Vec2 up = placement.applyLinear({-std::sin(a), std::cos(a)});
        // The numbers follow the layout addEntity uses for a text record: position, height,
        // rotation and the MTEXT flag. The closing 0.0 is that flag, so an attribute value
        // compares equal to a plain text in the same place.
        add("text in " + where, value.value,
            {position.x, position.y, prototype->height * std::hypot(up.x, up.y),
             std::atan2(along.y, along.x), 0.0});
      }
    }
  }

  void add(std::string kind, std::string strings, std::vector<double> numbers) {
    items_.push_back({std::move(kind), std::move(strings), std::move(numbers)});
  }

  // Rays are not compared; an ATTDEF prototype is compared by its default text.
  void addEntity(std::uint64_t id, const std::string& where) {
    // The lookups run from the most specific to the least, and the first that matches decides the
    // item. An entity that matches none of them adds no item.
    const GeometryStore& store = document_.store;
    const std::string in = " in " + where;
    const std::shared_ptr<const CadEntitySource> source = store.cadSource(id);
    // The face test comes before the record lookups, so a face is reduced to its corner outline
    // whatever record the store holds for it.
    if (source != nullptr && source->kind == CadSourceKind::kFace3d) {
      addFace(*source, in);
      return;
    }
    if (const auto line = store.findLine(id)) {
      // The end points keep their order, so a line that came back reversed would count as
      // different.
      if (!line->isRay) add("line" + in, "", {line->a.x, line->a.y, line->b.x, line->b.y});
    } else if (const PathRecord* path = store.pathRecord(id)) {
      addPath(id, *path, in);
    } else if (const auto point = store.findPoint(id)) {
      add("point" + in, "", {point->position.x, point->position.y});
    } else if (const TextRecord* text = store.textRecord(id)) {
      std::vector<double> numbers{text->position.x, text->position.y, text->height, text->rotation,
                                  static_cast<double>(text->isMText)};
      // The box width is compared for MTEXT only. A plain text therefore has five numbers and an
      // MTEXT six.
      if (text->isMText) numbers.push_back(text->boxWidth);
      add("text" + in, text->text, numbers);
    } else if (const SurfaceMaterial* material = store.surfaceHatch(id)) {
      addSurface(id, *material, in);
    }
  }

  // A 3D face is written as a 3DFACE, which the import draws as the outline of its corners seen
  // from above; one with hidden edges is not compared.
  void addFace(const CadEntitySource& face, const std::string& in) {
    if (faceInvisibleEdgeMask(&face) != 0) return;
    // The layout is that of addPath for a closed polyline: the flag 1, then x, y, bulge and two
    // widths per corner, 21 numbers in all. A face and the polyline it is imported as then give
    // the same item.
    std::vector<double> numbers{1.0};
    // The offsets, 24 apart, select the four corners in the face's source data; their order is the
    // order of the outline's vertices.
    for (const std::size_t offset : {4, 28, 52, 76}) {
      const Vec2 corner = face.placedPointAt(offset);
      numbers.insert(numbers.end(), {corner.x, corner.y, 0.0, 0.0, 0.0});
    }
    add("polyline" + in, "", numbers);
  }

  // A hatch by its loops, its fill and its pattern lines as the file carries them: the import
  // moves each family's base next to the loops, so both sides are compared in that form.
  void addSurface(std::uint64_t id, const SurfaceMaterial& material, const std::string& in) {
    // The same loops serve twice: they are listed as geometry and passed on as the reference for
    // moving the pattern bases.
    const std::vector<std::vector<Vec2>> loops = document_.store.surfaceLoops(id);
    std::vector<double> numbers{static_cast<double>(material.kind)};
    for (const std::vector<Vec2>& loop : loops) {
      // The point count goes in front of each loop, so the same points divided into loops
      // differently do not compare equal.
      numbers.push_back(static_cast<double>(loop.size()));
      for (const Vec2 point : loop)
        numbers.insert(numbers.end(), {point.x, point.y});
    }
    // Both images go through this call, the original's as well as the import's. Without it, equal
    // patterns whose bases were moved along the way would differ in their base numbers.
    for (const HatchLineFamily& family : canonicalizeHatchFamilies(material.patternLines, loops)) {
      numbers.insert(numbers.end(), {family.angle, family.base.x, family.base.y, family.offset.x,
                                     family.offset.y});
      numbers.insert(numbers.end(), family.dashes.begin(), family.dashes.end());
    }
    // A pattern without a name is written as a user-defined one.
    const bool unnamed = material.kind == kMaterialPatternHatch && material.patternName.empty();
    // Only a pattern hatch gets the substitute name. Any other surface with an empty name keeps
    // it, so its strings field stays empty.
    add("surface" + in, unnamed ? kDxfUserPatternName : material.patternName, numbers);
  }

  void addPath(std::uint64_t id, const PathRecord& path, const std::string& in) {
    // A spline is compared by its definition, not by sampled points: degree, control points,
    // knots, then weights. Five control points of degree 3 with 9 knots and 5 weights make 1 + 10
    // + 9 + 5 = 25 numbers.
    if (path.spline) {
      std::vector<double> numbers{static_cast<double>(path.spline->degree)};
      for (const Vec2 control : path.spline->controlPoints)
        numbers.insert(numbers.end(), {control.x, control.y});
      numbers.insert(numbers.end(), path.spline->knots.begin(), path.spline->knots.end());
      numbers.insert(numbers.end(), path.spline->weights.begin(), path.spline->weights.end());
      add("spline" + in, "", numbers);
      return;
    }
    // The frame is used only for a path whose kind is a curve. If either condition fails, the path
    // goes on to the polyline form below.
    const std::optional<CurveFrame> frame = readCurveFrame(document_.store.cadSource(id).get());
    if (path.kind == EntityKind::kCurve && frame) {
      // The frame's axes may be turned on the way; the circle and its ends are what count.
      std::vector<double> numbers{frame->center.x, frame->center.y,
                                  std::hypot(frame->axisX.x, frame->axisX.y),
                                  static_cast<double>(frame->isFullCurve)};
      // On a full circle the start depends on how the axes are turned, so its ends would differ
      // without any visible change. They are listed for arcs only, which gives four numbers for a
      // circle and eight for an arc.
      if (!frame->isFullCurve) {
        for (const double t : {frame->start, frame->start + frame->sweep}) {
          // A point of the curve is the centre plus axisX times cos t plus axisY times sin t. With
          // centre (20, 20), axes (5, 0) and (0, 5) and t = pi/3, x is 20 + 5 * 0.5 = 22.5.
          const Vec2 end{
              frame->center.x + frame->axisX.x * std::cos(t) + frame->axisY.x * std::sin(t),
              frame->center.y + frame->axisX.y * std::cos(t) + frame->axisY.y * std::sin(t)};
          numbers.insert(numbers.end(), {end.x, end.y});
        }
      }
      add("arc" + in, "", numbers);
      return;
    }
    // The closed flag leads, then five numbers per vertex, so an open and a closed path through
    // the same points stay apart.
    std::vector<double> numbers{static_cast<double>(path.closed)};
    for (const PolylineVertex& vertex : path.vertices)
      numbers.insert(numbers.end(), {vertex.point.x, vertex.point.y, vertex.bulge,
                                     vertex.startWidth, vertex.endWidth});
    // A path made from plain points is compared as vertices without bulges or widths.
    if (path.vertices.empty())
      for (const Vec2 point : document_.store.pathPoints(id))
        numbers.insert(numbers.end(), {point.x, point.y, 0.0, 0.0, 0.0});
    add("polyline" + in, "", numbers);
  }

  Document& document_;
  std::vector<RoundTripItem> items_;
};

// std::to_string prints six decimals, so two items that differ by less than that can read alike
// here. The EXPECT_NEAR message in expectSameItems reports the difference itself.
std::string describe(const RoundTripItem& item) {
  std::string text = item.kind + " [" + item.strings + "]";
  for (const double number : item.numbers)
    text += " " + std::to_string(number);
  return text;
}

// Pairs two sorted lists by index and compares kind and strings exactly, numbers within 1e-9. A
// fatal assertion leaves only this function, so the calling test carries on with its next
// statement.
void expectSameItems(const std::vector<RoundTripItem>& expected,
                     const std::vector<RoundTripItem>& actual) {
  // Both lists are written out in full beforehand, because a count mismatch alone would not tell
  // which item is missing or extra.
  std::string expectedList;
  std::string actualList;
  for (const RoundTripItem& item : expected)
    expectedList += describe(item) + "\n";
  for (const RoundTripItem& item : actual)
    actualList += describe(item) + "\n";
  ASSERT_EQ(expected.size(), actual.size()) << "expected:\n"
                                            << expectedList << "imported:\n"
                                            << actualList;
  for (std::size_t i = 0; i < expected.size(); ++i) {
    SCOPED_TRACE(describe(expected[i]));
    EXPECT_EQ(actual[i].kind, expected[i].kind);
    EXPECT_EQ(actual[i].strings, expected[i].strings);
    // This has to be fatal: the loop below indexes both vectors by the expected size and would run
    // past the end of a shorter one.
    ASSERT_EQ(actual[i].numbers.size(), expected[i].numbers.size()) << describe(actual[i]);
    for (std::size_t n = 0; n < expected[i].numbers.size(); ++n)
      EXPECT_NEAR(actual[i].numbers[n], expected[i].numbers[n], 1e-9) << "number " << n;
  }
}

TEST(DxfImportRoundTrip, KeepsLayersGeometryTextsDefinitionsAndInstances) {
  TempDir dir;
  EveryKindDrawing drawing;
  const auto path = dir / "every.dxf";
  std::string error;
  ASSERT_TRUE(drawing.document.exportDxf(path, &error)) << error;

  // The target starts empty, so whatever its image holds was put there by the import.
  Document imported;
  DwgImportOptions options;
  options.parallelDecode = false;
  DwgValidationReport report;
  ASSERT_TRUE(importCanonicalDxf(imported, path, options, {}, &report, &error)) << error;

  // Both images are temporaries, and items() returns references into them. They live until the
  // whole call has finished, which is long enough for the comparison.
  expectSameItems(RoundTripImage(drawing.document).items(), RoundTripImage(imported).items());
}

// Every text of a document, sorted: text records (attribute definitions among them) and the
// attribute values of its instances.
std::vector<std::string> textsOf(Document& document) {
  // Attribute values get the prefix "value ", so a value that turned into a text record, or the
  // reverse, changes the list instead of passing unnoticed.
  std::vector<std::string> texts;
  for (const std::uint64_t id : document.store.entityIds())
    if (const TextRecord* text = document.store.textRecord(id)) texts.push_back(text->text);
  for (const BlockInstance& instance : document.blocks.instances())
    for (const BlockAttributeValue& value : instance.attributeValues)
      texts.push_back("value " + value.value);
  std::sort(texts.begin(), texts.end());
  return texts;
}

// The import reads "\P" as a line feed in TEXT, ATTDEF and ATTRIB alike; the writer puts it back,
// so the drawing saves and reads back with the same texts.
TEST(DxfImportRoundTrip, LineBreaksOfTextsAndAttributesComeBackAsTheyWereRead) {
  // The test checks three stages: the texts after the first import, the raw strings in the saved
  // file, and the texts after importing that file.
  TempDir dir;
  const auto source = dir / "breaks.dxf";
  writeBytes(
      source,
      "0\nSECTION\n2\nBLOCKS\n0\nBLOCK\n2\nDOOR\n70\n2\n10\n0\n20\n0\n"
      "0\nATTDEF\n8\n0\n10\n0\n20\n0\n40\n1\n1\nfirst\\Psecond\n3\nNumber\n2\nNUMBER\n70\n0\n"
      "0\nENDBLK\n0\nENDSEC\n0\nSECTION\n2\nENTITIES\n"
      "0\nTEXT\n8\n0\n10\n1\n20\n2\n40\n2.5\n1\n\\P4 5\n"
      "0\nINSERT\n8\n0\n2\nDOOR\n66\n1\n10\n5\n20\n5\n"
      "0\nATTRIB\n8\n0\n10\n5\n20\n5\n40\n1\n1\n12\\P34\n2\nNUMBER\n70\n0\n"
      "0\nSEQEND\n8\n0\n0\nENDSEC\n0\nEOF\n");
  // Listed in sorted order: the line feed that "\P4 5" begins with sorts before any letter, and
  // "value" comes after "first".
  const std::vector<std::string> expected{"\n4 5", "first\nsecond", "value 12\n34"};
  DwgImportOptions options;
  options.parallelDecode = false;
  std::string error;
  Document imported;
  ASSERT_TRUE(importCanonicalDxf(imported, source, options, {}, nullptr, &error)) << error;
  // Fatal, because the saved file is judged against the same texts and would prove nothing if the
  // first import had already read them differently.
  ASSERT_EQ(textsOf(imported), expected);

  const auto saved = dir / "saved.dxf";
  ASSERT_TRUE(imported.exportDxf(saved, &error)) << error;
  // Looks at group 1 as it stands in the file. Comparing two imports alone would miss a raw line
  // feed or a changed escape that the reader happens to accept.
  std::vector<std::string> written;
  for (const WrittenRecord& record : dxfRecords(readFileBytes(saved)))
    if (record.type == "TEXT" || record.type == "ATTDEF" || record.type == "ATTRIB")
      written.push_back(record.type + " " + record.value(1));
  std::sort(written.begin(), written.end());
  EXPECT_EQ(written,
            (std::vector<std::string>{"ATTDEF first\\Psecond", "ATTRIB 12\\P34", "TEXT \\P4 5"}));

  Document again;
  ASSERT_TRUE(importCanonicalDxf(again, saved, options, {}, nullptr, &error)) << error;
  EXPECT_EQ(textsOf(again), expected);
}

// A LEADER and a MULTILEADER, red on layer NOTES: the leader's two segments with its arrowhead,
// and the multileader's two lines with theirs, its landing and its text.
std::string leaderDrawing() {
  // The LEADER runs (30, 0), (10, 0), (10, 8). The MULTILEADER has one line through (10, 10) and
  // (20, 20) and one from (40, 0), both belonging to the landing at (40, 20). The layer has colour
  // 7 and the entities colour 1, so a piece that took the layer's colour would show.
  return "0\nSECTION\n2\nTABLES\n0\nTABLE\n2\nLAYER\n0\nLAYER\n2\nNOTES\n70\n0\n62\n7\n"
         "0\nENDTAB\n0\nENDSEC\n0\nSECTION\n2\nENTITIES\n"
         "0\nLEADER\n8\nNOTES\n62\n1\n3\nStandard\n71\n1\n72\n0\n76\n3\n"
         "10\n30\n20\n0\n30\n0\n10\n10\n20\n0\n30\n0\n10\n10\n20\n8\n30\n0\n"
         "1001\nACAD\n1000\nDSTYLE\n1002\n{\n1070\n41\n1040\n2.0\n1002\n}\n"
         "0\nMULTILEADER\n8\nNOTES\n62\n1\n100\nAcDbMLeader\n300\nCONTEXT_DATA{\n40\n1.0\n"
         "41\n2.5\n140\n4.0\n290\n1\n304\nONE\\PTWO\n12\n50\n22\n22\n13\n1\n23\n0\n43\n0\n45\n1\n"
         "171\n1\n296\n0\n302\nLEADER{\n10\n40\n20\n20\n11\n1\n21\n0\n40\n8\n"
         "304\nLEADER_LINE{\n10\n10\n20\n20\n10\n20\n20\n20\n305\n}\n"
         "304\nLEADER_LINE{\n10\n40\n20\n0\n305\n}\n303\n}\n301\n}\n170\n1\n291\n1\n"
         "0\nENDSEC\n0\nEOF\n";
}

TEST(DxfImportRoundTrip, LeaderPiecesSurviveANativeSaveAndADxfSave) {
  TempDir dir;
  const auto source = dir / "leaders.dxf";
  writeBytes(source, leaderDrawing());
  DwgImportOptions options;
  options.parallelDecode = false;
  std::string error;
  Document imported;
  DwgValidationReport report;
  ASSERT_TRUE(importCanonicalDxf(imported, source, options, {}, &report, &error)) << error;
  // The search for "LEADER" also matches "MULTILEADER", so one look covers warnings about either
  // entity.
  for (const std::string& warning : report.warnings)
    EXPECT_EQ(warning.find("LEADER"), std::string::npos) << warning;

  std::vector<std::string> kinds;
  // Copied, not bound by reference, because the image is a temporary and the list is needed again
  // after both saves.
  const std::vector<RoundTripItem> items = RoundTripImage(imported).items();
  for (const RoundTripItem& item : items)
    kinds.push_back(item.kind + (item.strings.empty() ? "" : " " + item.strings));
  // The four polylines are the leader, the multileader's two lines and its landing; the three
  // surfaces are one arrowhead per line. The surfaces show no name, so none is a pattern hatch,
  // which would carry at least the user-defined name.
  EXPECT_EQ(kinds, (std::vector<std::string>{
                       "layer 0", "layer NOTES", "polyline in model", "polyline in model",
                       "polyline in model", "polyline in model", "surface in model",
                       "surface in model", "surface in model", "text in model ONE\nTWO"}));
  const std::optional<std::uint32_t> notes = imported.layers.findIdByName("NOTES");
  ASSERT_TRUE(notes);
  // Walks every stored entity, so each piece must have taken over the layer and the explicit red
  // of the entity it came from, with the by-layer flag off.
  for (const std::uint64_t id : imported.store.entityIds()) {
    const EntityStyle* style = imported.store.entityStyle(id);
    ASSERT_NE(style, nullptr);
    EXPECT_EQ(style->layerId, static_cast<std::int32_t>(*notes));
    EXPECT_EQ(style->color, 0xFF0000u);
    EXPECT_EQ(style->flags & kStyleColorByLayer, 0);
  }

  std::stringstream native;
  writeKvbin(imported, native);
  Document reloaded;
  ASSERT_TRUE(readKvbin(reloaded, native));
  expectSameItems(items, RoundTripImage(reloaded).items());

  const auto saved = dir / "saved.dxf";
  // The export starts from the reloaded document, so this DXF also depends on what the native
  // format kept. The result is still compared with the first import.
  ASSERT_TRUE(reloaded.exportDxf(saved, &error)) << error;
  Document again;
  ASSERT_TRUE(importCanonicalDxf(again, saved, options, {}, nullptr, &error)) << error;
  expectSameItems(items, RoundTripImage(again).items());
}

// A table and a dimension drawn from their anonymous blocks save and come back as they were read,
// through the native file and through DXF.
TEST(DxfImportRoundTrip, InstancesOfTableAndDimensionBlocksSaveAndReload) {
  // The two block references come from entities other than INSERT: an ACAD_TABLE naming *T1 and a
  // DIMENSION naming *D3.
  TempDir dir;
  const auto source = dir / "pictures.dxf";
  writeBytes(source,
             "0\nSECTION\n2\nBLOCKS\n"
             "0\nBLOCK\n2\n*T1\n70\n1\n10\n0\n20\n0\n"
             "0\nLINE\n8\n0\n10\n0\n20\n0\n11\n30\n21\n0\n0\nENDBLK\n"
             "0\nBLOCK\n2\n*D3\n70\n1\n10\n0\n20\n0\n"
             "0\nLINE\n8\n0\n10\n7\n20\n0\n11\n8\n21\n1\n0\nENDBLK\n"
             "0\nENDSEC\n0\nSECTION\n2\nENTITIES\n"
             "0\nACAD_TABLE\n8\n0\n100\nAcDbBlockReference\n2\n*T1\n10\n105\n20\n145\n"
             "100\nAcDbTable\n10\n1\n41\n2\n0\n"
             "DIMENSION\n8\n0\n2\n*D3\n70\n2\n0\nENDSEC\n0\nEOF\n");
  DwgImportOptions options;
  options.parallelDecode = false;
  std::string error;
  Document imported;
  ASSERT_TRUE(importCanonicalDxf(imported, source, options, {}, nullptr, &error)) << error;
  // RoundTripImage leaves out instances of a definition whose name starts with "*", so count and
  // position are asserted on the document itself.
  ASSERT_EQ(imported.blocks.instances().size(), 2u);
  // The table record has a second group 10, with value 1, after its AcDbTable marker. The
  // insertion point must come from the first one, (105, 145); the block's base point is the
  // origin, so nothing is added to it.
  EXPECT_EQ(imported.blocks.instances()[0].placement.tx, 105.0);
  EXPECT_EQ(imported.blocks.instances()[0].placement.ty, 145.0);

  const auto savedDxf = dir / "saved.dxf";
  const auto savedNative = dir / "saved.kvbin";
  // Both files are saved from the same imported document, so a failure in one format does not hide
  // or cause one in the other.
  ASSERT_TRUE(imported.exportDxf(savedDxf, &error)) << error;
  ASSERT_TRUE(imported.saveKvbinFile(savedNative, &error)) << error;
  Document fromDxf;
  ASSERT_TRUE(importCanonicalDxf(fromDxf, savedDxf, options, {}, nullptr, &error)) << error;
  Document fromNative;
  ASSERT_TRUE(openKvbinFile(fromNative, savedNative, &error)) << error;
  const std::vector<RoundTripItem> expected = RoundTripImage(imported).items();
  expectSameItems(expected, RoundTripImage(fromDxf).items());
  expectSameItems(expected, RoundTripImage(fromNative).items());
}

}  // namespace
}  // namespace kv::test
