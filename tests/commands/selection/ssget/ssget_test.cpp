// LISP selection sets: the modes, the type and layer filters, their errors and the tokens.
#include "commands/selection/ssget/ssget.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "commands/selection/bounds_selection.h"
#include "commands/selection/ssget/ssget_filter.h"
#include "document/document.h"
#include "dwg/dwg_semantic_store.h"
#include "lisp/lisp_printer.h"
#include "lisp/lisp_reader.h"
#include "tests/commands/selection/layered_line.h"

namespace kv {
namespace {

// The arguments of a call written as LISP text: "(\"_W\" (0 0) (10 10))".
std::vector<LispValue> arguments(const std::string& text) {
  // Reads the text as one list and returns a copy of its elements. Unreadable text marks the test
  // as failed but still returns an empty vector, because an ASSERT cannot be used in a function
  // that returns a value.
  const std::optional<LispValue> list = LispReader::readOne(text);
  if (!list || list->listOrNull() == nullptr) {
    ADD_FAILURE() << "unreadable arguments " << text;
    return {};
  }
  return *list->listOrNull();
}

// Fixture that writes calls as LISP text and compares the printed answer, so reader, evaluation
// and printer are exercised together. The helpers return entity ids, from which tokens() builds
// the expected text.
class SsgetTest : public ::testing::Test {
 protected:
  std::uint64_t line(Vec2 a, Vec2 b, std::uint32_t layer = 0, std::uint16_t extraFlags = 0) {
    return test::addLayeredLine(doc, a, b, layer, extraFlags);
  }

  // A half circle kept as a curve, as arcs, circles, splines and ellipses all are.
  std::uint64_t arc(Vec2 centre, double radius) {
    const std::vector<Vec2> points{{centre.x + radius, centre.y},
                                   {centre.x, centre.y + radius},
                                   {centre.x - radius, centre.y}};
    return doc.store.addPath(points, false, EntityKind::kCurve, doc.defaultEntityStyle());
  }

  std::uint64_t polyline(std::vector<Vec2> points) {
    return doc.store.addPath(points, false, EntityKind::kPolyline, doc.defaultEntityStyle());
  }

  // The printed answer and the error text of one call.
  std::pair<std::string, std::string> call(const std::string& text) {
    // Starts with leftover text, so a successful call passes only if it clears the error itself.
    std::string error = "stale";
    const LispValue value = evaluateSsget(doc, arguments(text), &error);
    return {printLispValue(value), error};
  }

  // Builds the printed form of a selection in the order given: ids 1 and 2 give ($KVSEL "KVENT:1"
  // "KVENT:2"). An empty list gives only the marker, whereas a call that finds nothing prints nil.
  std::string tokens(const std::vector<std::uint64_t>& ids) {
    std::string text = "($KVSEL";
    for (const std::uint64_t id : ids)
      text += " \"" + entityToken(id) + "\"";
    return text + ")";
  }

  Document doc;
};

TEST_F(SsgetTest, AllModeTakesSelectableEntitiesInIdOrder) {
  const std::uint64_t a = line({0, 0}, {1, 0});
  const std::uint64_t b = line({0, 1}, {1, 1});
  const std::uint64_t c = line({0, 2}, {1, 2});
  // The literal tokens below depend on ids starting at 1 in a new drawing.
  EXPECT_EQ(a, 1u);
  EXPECT_EQ(call("(\"_X\")"),
            std::pair(std::string("($KVSEL \"KVENT:1\" \"KVENT:2\" \"KVENT:3\")"), std::string()));
  // Every spelling of the mode, as a string or a symbol.
  for (const char* mode : {"\"x\"", "\"X\"", "\"_x\"", "_X", "x"}) {
    SCOPED_TRACE(mode);
    EXPECT_EQ(call(std::string("(") + mode + ")").first, tokens({a, b, c}));
  }
  const std::uint32_t locked = *doc.layers.ensureLayer("LOCKED");
  const std::uint32_t frozen = *doc.layers.ensureLayer("FROZEN");
  const std::uint32_t off = *doc.layers.ensureLayer("OFF");
  doc.layers.setLayerLocked(locked, true);
  doc.layers.setLayerFrozen(frozen, true);
  doc.layers.setLayerOn(off, false);
  const std::uint64_t onLocked = line({0, 3}, {1, 3}, locked);
  line({0, 4}, {1, 4}, frozen);
  line({0, 5}, {1, 5}, off);
  line({0, 6}, {1, 6}, 0, kStyleNotShownAlone);  // shown only through instances
  // A locked layer does not keep its line out, while frozen and switched-off layers do.
  EXPECT_EQ(call("(\"_X\")").first, tokens({a, b, c, onLocked}));
  // A nil filter is no filter.
  EXPECT_EQ(call("(\"_X\" nil)").first, tokens({a, b, c, onLocked}));

  // With isolation on, only the isolated entities can be selected, so the other lines drop out
  // although their layers have not changed.
  doc.isolationActive = 1;
  doc.isolatedEntities = {b};
  EXPECT_EQ(call("(\"_X\")").first, tokens({b}));
  EXPECT_TRUE(doc.selectedEntities.empty());  // the document's selection is not touched
}

TEST_F(SsgetTest, TypeFiltersUpperCaseAndWiden) {
  const std::uint64_t l = line({0, 0}, {1, 0});
  // The store holds this as a plain curve and the filter cannot tell which kind it was. ARC,
  // CIRCLE and SPLINE therefore all match it below.
  const std::uint64_t c = arc({5, 5}, 1);
  const std::uint64_t p = polyline({{0, 0}, {1, 1}, {2, 0}});
  struct Case {
    const char* filter;
    std::vector<std::uint64_t> kept;
  };
  // Each filter is the third part of an _X call over one line, one curve and one polyline. Names
  // in one string and separate entries of group 0 both widen the result.
  const Case cases[] = {
      {"((0 . \"LINE,ARC\"))", {l, c}},
      {"((0 . \"line\"))", {l}},
      {"((0 . \"LINE, ARC\"))", {l}},  // " ARC" keeps its space
      {"((0 . \"POLYLINE\"))", {p}},
      {"((0 . \"LWPOLYLINE\"))", {p}},
      {"((0 . \"ARC\"))", {c}},
      {"((0 . \"CIRCLE\"))", {c}},
      {"((0 \"LINE\") (0 . \"SPLINE\"))", {l, c}},  // entries OR
      {"((0 . \"TEXT\"))", {}},
  };
  for (const Case& test : cases) {
    SCOPED_TRACE(test.filter);
    const auto [value, error] = call(std::string("(\"_X\" ") + test.filter + ")");
    // A filter that keeps nothing answers nil rather than a list with only the marker, and this is
    // not an error.
    EXPECT_EQ(value, test.kept.empty() ? "nil" : tokens(test.kept));
    EXPECT_EQ(error, "");
  }
}

TEST_F(SsgetTest, LayerFiltersMatchLayerNamesAndCombineWithTypes) {
  const std::uint32_t walls = *doc.layers.ensureLayer("Walls");
  const std::uint64_t wall = line({0, 0}, {1, 0}, walls);
  const std::uint64_t plain = line({0, 1}, {1, 1});
  const std::uint64_t curve = arc({5, 5}, 1);
  // The arc() helper uses the drawing's default style, so the layer is set on the stored entity
  // afterwards.
  doc.store.entityStyle(curve)->layerId = static_cast<std::int32_t>(walls);
  EXPECT_EQ(call("(\"_X\" ((8 . \"WALLS\")))").first, tokens({wall, curve}));
  // Layer names are compared without regard to case, so "walls" finds "Walls". The plain line and
  // its layer id 0 go by the name "0".
  EXPECT_EQ(call("(\"_X\" ((8 . \"walls,0\")))").first, tokens({wall, plain, curve}));
  // Entries of different groups must both match: the curve is on the right layer but fails the
  // type, so only the wall line is left.
  EXPECT_EQ(call("(\"_X\" ((8 . \"WALLS\") (0 . \"LINE\")))").first, tokens({wall}));
  // An entity on a layer that no longer exists has no layer name.
  doc.store.entityStyle(plain)->layerId = 99;
  // The other two entities are on Walls, so the plain line with layer id 99 was the only possible
  // match for "0".
  EXPECT_EQ(call("(\"_X\" ((8 . \"0\")))").first, "nil");
}

TEST_F(SsgetTest, WindowTakesWhatLiesInsideAndCrossingWhatTouches) {
  const std::uint64_t inside = line({1, 1}, {9, 9});
  // Runs from x = 5 to x = 20 and so leaves the box at x = 10: crossing takes it, window does not.
  const std::uint64_t across = line({5, 5}, {20, 5});
  line({30, 30}, {40, 40});
  EXPECT_EQ(call("(\"_W\" (0 0) (10 10))").first, tokens({inside}));
  EXPECT_EQ(call("(\"_C\" (0 0) (10 10))").first, tokens({inside, across}));
  // Corners in any order; a third coordinate is ignored.
  EXPECT_EQ(call("(\"w\" (10 0 3) (0 10))").first, tokens({inside}));
  // After a window or crossing mode the filter is the fourth argument, behind the two corners,
  // while after _X it comes second.
  EXPECT_EQ(call("(\"_C\" (10 10) (0 0) ((0 . \"LINE\")))").first, tokens({inside, across}));
  // Nothing there: nil and no error.
  EXPECT_EQ(call("(\"_W\" (100 100) (110 110))"), std::pair(std::string("nil"), std::string()));
}

TEST_F(SsgetTest, InstancesAndLeavesGetTheirOwnTokens) {
  const std::uint32_t definition = doc.blocks.createDefinitionWithMembers("B", {});
  // The member line is flagged as not shown alone, so it lies inside the window but gets no token
  // of its own; only its instance does.
  const std::uint64_t content = line({0, 0}, {1, 1}, 0, kStyleNotShownAlone);
  doc.blocks.addComponent(definition, content, "", "");
  const std::uint64_t instance = doc.blocks.addInstance(definition, AffineFunction2D{}, 0, 0, "");
  const std::uint64_t loose = line({2, 2}, {3, 3});
  // Entity tokens come before instance tokens, whatever the order of creation: the loose line was
  // added after the instance but is listed first.
  const std::string expected =
      "($KVSEL \"" + entityToken(loose) + "\" \"" + blockInstanceToken(instance) + "\")";
  EXPECT_EQ(call("(\"_W\" (-1 -1) (5 5))").first, expected);
  EXPECT_EQ(blockInstanceToken(instance), "KVBLOCK:" + std::to_string(instance));
  // A filter would have to drop the instance; the call is refused instead.
  EXPECT_EQ(call("(\"_W\" (-1 -1) (5 5) ((8 . \"0\")))"),
            std::pair(std::string("nil"),
                      std::string("SSGET block/semantic filters are not implemented; refusing a "
                                  "partial selection")));

  // The selection is filled by hand, so the token format of a leaf is checked without a drawing to
  // pick it from.
  BoundsSelection leaf;
  leaf.semanticRefs.push_back(boxedLeafReference(dwgSourceId(3), 42, {0, 0, 1, 1}, 7));
  const LispValue list = makeSelectionSetTokenList(leaf);
  EXPECT_TRUE(isSelectionSetToken(list));
  // Element 0 is the marker, so the first token is element 1.
  const std::string token = *(*list.listOrNull())[1].textOrNull();
  EXPECT_EQ(token, "KVSEM:" + std::to_string(dwgSourceId(3)) + ":42");
  // Bit 63 of the source id prints as at least 19 digits.
  EXPECT_GE(token.find(':', 6) - 6, 19u);
}

TEST_F(SsgetTest, FailuresAreNilWithTheirReason) {
  // With a line in the drawing, a nil answer to the _X cases cannot come from having nothing to
  // select.
  line({0, 0}, {1, 0});
  struct Case {
    const char* call;
    const char* error;
  };
  // Mode errors show the normalized mode, so "_P" is reported as P, and a number, which has no
  // mode text, leaves the message empty after the colon. A filter entry may be a dotted pair or a
  // list of exactly two, so (0 "LINE") is accepted elsewhere but (0 "A" "LINE") is refused here.
  const Case cases[] = {
      {"()", "interactive SSGET is not implemented; use _X, _W or _C"},
      {"(\"_P\")", "unsupported SSGET mode: P"},
      {"(L)", "unsupported SSGET mode: L"},
      {"(5)", "unsupported SSGET mode: "},
      {"(\"_W\" (0 0))", "SSGET _W/_C requires two points"},
      {"(\"_C\" (0 0) (\"a\" 1))", "SSGET _W/_C point argument is invalid"},
      {"(\"_C\" (0 0) (1))", "SSGET _W/_C point argument is invalid"},
      {"(\"_X\" \"LINE\")", "SSGET filter must be a list"},
      {"(\"_X\" (5))", "Invalid SSGET filter clause"},
      {"(\"_X\" ((\"0\" . \"LINE\")))", "Invalid SSGET filter clause"},
      {"(\"_X\" ((62 . 1)))", "Unsupported SSGET filter group; supported: 0, 8"},
      {"(\"_X\" ((0 X \"LINE\")))", "Invalid SSGET filter pair"},
      {"(\"_X\" ((0 \"A\" \"LINE\")))", "Invalid SSGET filter pair"},
      {"(\"_X\" ((0 . \"A\" \"B\")))", "Invalid SSGET filter pair"},
      {"(\"_X\" ((8 . 5)))", "SSGET type/layer filter requires a string"},
      {"(\"_X\" ((8 . WALLS)))", "SSGET type/layer filter requires a string"},
      {"(\"_X\" ((0 . \"\")))", "SSGET type/layer filter requires a string"},
      {"(\"_X\" ((0 . \"L*\")))", "SSGET wildcard filter is not implemented"},
      {"(\"_X\" ((8 . \"A#\")))", "SSGET wildcard filter is not implemented"},
      // The first bad clause decides.
      {"(\"_X\" ((0 . \"L?\") (62 . 1)))", "SSGET wildcard filter is not implemented"},
  };
  for (const Case& test : cases) {
    SCOPED_TRACE(test.call);
    // Nil alone does not tell a failure from an empty result; the error text does. It is compared
    // in full, so changing a message means changing this table.
    EXPECT_EQ(call(test.call), std::pair(std::string("nil"), std::string(test.error)));
  }
  // Without an error text to fill the answer is the same.
  EXPECT_TRUE(evaluateSsget(doc, {}, nullptr).isNil());
}

TEST(SsgetHelpers, ModesPointsAndCommaLists) {
  // Underscores are removed at the end as well as at the front, and the rest is put in upper case.
  EXPECT_EQ(normalizeSsgetMode(LispValue::makeString("w_")), "W");
  EXPECT_EQ(normalizeSsgetMode(LispValue::makeSymbol("_c")), "C");
  EXPECT_EQ(normalizeSsgetMode(LispValue::makeReal(1)), "");
  // A point needs finite coordinates; an infinite one is refused like an argument that is no list
  // at all.
  EXPECT_FALSE(lispPointArgument(makeLispPoint(std::numeric_limits<double>::infinity(), 0, 0)));
  EXPECT_FALSE(lispPointArgument(LispValue::makeString("0,0")));
  EXPECT_EQ(lispPointArgument(makeLispPoint(1, 2, 3))->y, 2.0);
  EXPECT_TRUE(commaListContains("LINE,ARC", "arc"));
  EXPECT_FALSE(commaListContains("LINE, ARC", "ARC"));
  // Two commas in a row enclose an empty item, which matches the empty name. A list without such a
  // gap does not.
  EXPECT_TRUE(commaListContains("LINE,,ARC", ""));
  EXPECT_FALSE(commaListContains("LINE", ""));
  // The marker must be a symbol. A list that begins with the same text as a string is not a
  // selection set.
  EXPECT_FALSE(isSelectionSetToken(
      LispValue::makeList({LispValue::makeString("$KVSEL"), LispValue::makeString("KVENT:1")})));
  // An empty selection still gives a one-element list with the marker. Turning an empty result
  // into nil is left to the caller.
  EXPECT_TRUE(makeSelectionSetTokenList({}).listOrNull()->size() == 1);
}

TEST(SsgetHelpers, TypeNamesFollowTheRecordKind) {
  Document doc;
  GeometryStore& store = doc.store;
  const EntityStyle style = doc.defaultEntityStyle();
  Vec2 a{0, 0};
  Vec2 b{1, 0};
  EXPECT_EQ(ssgetEntityTypeName(store, store.addLine(a, b, style)), "LINE");
  EXPECT_EQ(ssgetEntityTypeName(store, store.addPoint(a, style)), "POINT");
  EXPECT_EQ(ssgetEntityTypeName(store, store.addText(a, "t", 1, 0, style, "", 0, 0, 1)), "TEXT");
  // Differs from the text above only in the two numbers after the empty string, 1 and 5 instead of
  // 0 and 0. The same kind of record is thus named TEXT or MTEXT by its values.
  EXPECT_EQ(ssgetEntityTypeName(store, store.addText(a, "t", 1, 0, style, "", 1, 5, 1)), "MTEXT");
  EXPECT_EQ(ssgetEntityTypeName(store, store.addSurface({{{0, 0}, {1, 0}, {1, 1}}}, style, {})),
            "HATCH");
  // An id the store does not know gets the general name instead of an error, so callers need not
  // check the id first.
  EXPECT_EQ(ssgetEntityTypeName(store, 999), "ENTITY");
}

}  // namespace
}  // namespace kv
