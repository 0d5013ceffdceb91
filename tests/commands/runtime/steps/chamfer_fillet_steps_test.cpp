// CHAMFER and FILLET driven by typed lines and window picks, with their object test and inline
// option reader.
#include "commands/runtime/steps/chamfer_fillet_steps.h"

#include "tests/commands/runtime/steps/step_fixture.h"

namespace kv {
namespace {

// Runs CHAMFER and FILLET with objects given either as a typed id or as a window pick that carries
// a point, and compares the resulting geometry with fixed coordinates. CHAMFER asks for two
// distances after its objects, while FILLET works as soon as the second object is given, using the
// radius, trim and join settings already in force. A successful run leaves its chamfer or fillet
// selected, and the tests fetch it from there. After a failure they look at the step, the prompt
// and the stored picks, which decide what the user has to repeat. The last two tests call the
// polyline check and the option reader directly.
class CornerSteps : public StepTest {
 protected:
  std::uint64_t addPolyline(std::vector<PolylineVertex> vertices, bool closed = false) {
    return document.store.addPolyline(vertices, closed, document.defaultEntityStyle());
  }
  // A pick in the window: the point travels with the id.
  CommandReply pick(std::uint64_t id, Vec2 at) {
    // Set before the token is handled, because the id alone does not tell which end or segment was
    // meant.
    runtime.pickPoint = at;
    return runtime.handleToken(std::to_string(id));
  }
  // What the command left selected: the new chamfer or fillet.
  std::uint64_t selectedResult() {
    // EXPECT does not stop the test, so the empty selection is handled again below instead of
    // calling front() on an empty vector.
    EXPECT_EQ(document.selectedEntities.size(), 1u);
    return document.selectedEntities.empty() ? 0 : document.selectedEntities.front();
  }
  static void expectNear(Vec2 actual, Vec2 expected) {
    EXPECT_NEAR(actual.x, expected.x, 1e-6);
    EXPECT_NEAR(actual.y, expected.y, 1e-6);
  }
  // Either end may come first.
  static void expectEnds(Vec2 a, Vec2 b, Vec2 p, Vec2 q) {
    // The first end counts as p when its x and y differences add up to less than 1e-6. If neither
    // end fits, the reversed order is compared and the mismatch is reported there.
    const bool forward = std::abs(a.x - p.x) + std::abs(a.y - p.y) < 1e-6;
    expectNear(forward ? a : b, p);
    expectNear(forward ? b : a, q);
  }
  static std::string id(std::uint64_t value) { return std::to_string(value); }
};

TEST_F(CornerSteps, ChamferOfTwoLinesCutsAtBothDistances) {
  const std::uint64_t first = addLine({0, 0}, {10, 0});
  // The lines do not touch. Extended, they meet at (12,0), and 2 back along each gives (10,0) and
  // (12,2), which are their near ends.
  const std::uint64_t second = addLine({12, 2}, {12, 10});
  EXPECT_EQ(run("CHAMFER"), promptReply("Select first LINE/ARC:"));
  EXPECT_EQ(run(id(first)), promptReply("Select second LINE/ARC:"));
  EXPECT_EQ(run(id(second)), promptReply("First chamfer distance:"));
  EXPECT_EQ(run("2"), promptReply("Second chamfer distance:"));
  const CommandReply done = run("2");
  EXPECT_EQ(done.message, "CHAMFER complete");
  EXPECT_TRUE(done.changed);
  const std::optional<LineRecord> chamfer = document.store.findLine(selectedResult());
  ASSERT_TRUE(chamfer.has_value());
  expectEnds(chamfer->a, chamfer->b, {10, 0}, {12, 2});
  EXPECT_EQ(runtime.numericMemory.at("CHAMFER.first"), 2.0);
  EXPECT_EQ(runtime.numericMemory.at("CHAMFER.second"), 2.0);
}

TEST_F(CornerSteps, AFailedChamferAsksForTheDistancesAgain) {
  const std::uint64_t first = addLine({0, 0}, {10, 0});
  // Parallel to the first line, so there is no corner to cut.
  const std::uint64_t second = addLine({0, 5}, {10, 5});
  run("CHAMFER " + id(first) + " " + id(second) + " 1");
  const std::uint64_t revision = document.store.revision;
  EXPECT_EQ(run("1"), CommandReply::failure("CHAMFER failed; originals unchanged. Specify first "
                                            "chamfer distance again:"));
  EXPECT_EQ(runtime.step, 2);
  // The first distance must be dropped along with the step; otherwise the retry would add to the
  // old list.
  EXPECT_TRUE(runtime.distances.empty());
  // The last accepted distance is offered as the default for the retry.
  EXPECT_EQ(runtime.prompt, "First chamfer distance: <Space=1>");
  EXPECT_EQ(document.store.revision, revision);
}

// The LINE picked second still goes to the line-and-arc kernel first, with its own distance.
TEST_F(CornerSteps, ChamferOfAnArcAndALineSwapsThemForTheKernel) {
  // A bulge of 1 is a half circle: centre (10,0), radius 5, running anticlockwise from (10,-5)
  // through (15,0), where the line crosses it.
  const std::uint64_t arc = addPolyline({{{10, -5}, 1.0}, {{10, 5}, 0.0}});
  const std::uint64_t line = addLine({0, 0}, {20, 0});
  run("CHAMFER");
  // The picks choose what is kept: the lower part of the arc here, and the left part of the line
  // below.
  ASSERT_TRUE(pick(arc, {13.5, -3.5}).ok);
  ASSERT_TRUE(pick(line, {2, 0}).ok);
  run("1");
  ASSERT_EQ(run("3").message, "CHAMFER complete");
  EXPECT_FALSE(document.store.containsEntity(line));
  EXPECT_FALSE(document.store.containsEntity(arc));
  const std::optional<LineRecord> chamfer = document.store.findLine(selectedResult());
  ASSERT_TRUE(chamfer.has_value());
  // The arc was picked first and gets distance 1: 1 / 5 = 0.2 radians below (15,0), which is (10 +
  // 5 cos 0.2, -5 sin 0.2). The line gets 3, so it ends at 15 - 3 = 12. Swapped distances would
  // miss both points.
  expectEnds(chamfer->a, chamfer->b, {12, 0}, {14.900333, -0.993347});
  bool keptLine = false;
  for (const std::uint64_t other : document.store.entityIds()) {
    const std::optional<LineRecord> piece = document.store.findLine(other);
    // Passes over the chamfer itself and anything that is not a line, such as the rest of the arc.
    if (other == selectedResult() || !piece) continue;
    expectEnds(piece->a, piece->b, {0, 0}, {12, 0});
    keptLine = true;
  }
  // Without this flag the loop would succeed even if no trimmed line had been kept.
  EXPECT_TRUE(keptLine);
}

TEST_F(CornerSteps, ChamferRefusesObjectsAndDistancesItCannotUse) {
  const std::uint64_t locked = addLine({0, 0}, {1, 0}, lockedLayer());
  const std::uint64_t closed = addPolyline({{{0, 0}, 0.0}, {{1, 0}, 0.0}, {{1, 1}, 0.0}}, true);
  const std::uint64_t curve = document.store.addPath(
      std::vector<Vec2>{{0, 0}, {1, 1}}, false, EntityKind::kCurve, document.defaultEntityStyle());
  const std::uint64_t line = addLine({0, 0}, {10, 0});
  const std::uint64_t other = addLine({12, 2}, {12, 10});
  run("CHAMFER");
  EXPECT_EQ(run("line"), CommandReply::failure("Select LINE or single-arc PLINE:"));
  for (const std::uint64_t refused : {closed, curve}) {
    // Each refusal leaves the first object still to be chosen, so the next candidate can be typed
    // straight away.
    EXPECT_EQ(run(id(refused)),
              CommandReply::failure("CHAMFER supports LINE or open native PLINE only."));
  }
  EXPECT_EQ(run(id(locked)),
            CommandReply::failure("Chamfer object or layer is locked/off/frozen."));
  run(id(line));
  // The same id twice means two segments of one open polyline, and a line has only one.
  EXPECT_EQ(run(id(line)), CommandReply::failure("CHAMFER requires two objects or two adjacent "
                                                 "segments of one open PLINE."));
  run(id(other));
  // None of these moves the command on. The smallest distance taken lies above 1e-9 and no higher
  // than the 1e-8 accepted after the loop.
  for (const char* distance : {"0", "-1", "1e-9", "x", ""}) {
    EXPECT_EQ(run(distance), CommandReply::failure("Positive first chamfer distance:")) << distance;
  }
  ASSERT_TRUE(run("1e-8").ok);
  EXPECT_EQ(run("0"), CommandReply::failure("Positive second chamfer distance:"));
  // Only the second distance is asked for again; the first one stands.
  EXPECT_EQ(runtime.step, 3);
}

// One polyline twice is two of its segments: only a polyline with a vertex between segments.
TEST_F(CornerSteps, OnePolylineTwiceNeedsThreeVertices) {
  // Two vertices make one segment, so the second pick has no neighbouring segment to join.
  const std::uint64_t single = addPolyline({{{0, 0}, 0.0}, {{10, 0}, 0.0}});
  const std::uint64_t corner = addPolyline({{{0, 0}, 0.0}, {{10, 0}, 0.0}, {{10, 10}, 0.0}});
  run("FILLET");
  ASSERT_TRUE(pick(single, {2, 0}).ok);
  EXPECT_EQ(pick(single, {8, 0}), CommandReply::failure("FILLET requires two objects or two "
                                                        "adjacent segments of one open PLINE."));
  runtime.cancel();
  run("FILLET");
  ASSERT_TRUE(pick(corner, {2, 0}).ok);
  ASSERT_EQ(pick(corner, {10, 8}).message, "FILLET complete | R=1 | Trim=Yes | Join=No");
  // Trimmed, the polyline comes back with the arc in it.
  const std::optional<PathRecord> rounded = document.store.findPath(selectedResult());
  ASSERT_TRUE(rounded.has_value());
  // The corner at (10,0) gives way to the two ends of the arc: (0,0), (9,0), (10,1), (10,10).
  EXPECT_EQ(rounded->vertices.size(), 4u);
}

TEST_F(CornerSteps, FilletOfTwoLinesWithTheStartingSettings) {
  const std::uint64_t first = addLine({0, 0}, {10, 0});
  const std::uint64_t second = addLine({10, 0}, {10, 10});
  EXPECT_EQ(run("FILLET").message,
            "Select first LINE/ARC near retained end [Radius=1 Trim=Yes Join=No]:");
  // The point near (0,0) marks that end as the one to keep, and the current settings are repeated
  // in the next prompt.
  EXPECT_EQ(pick(first, {2, 0}),
            promptReply("Select second LINE/ARC near retained end [Radius=1 Trim=Yes Join=No]:"));
  const CommandReply done = pick(second, {10, 8});
  EXPECT_EQ(done.message, "FILLET complete | R=1 | Trim=Yes | Join=No");
  EXPECT_TRUE(done.changed);
  const std::optional<PathRecord> arc = document.store.findPath(selectedResult());
  ASSERT_TRUE(arc.has_value());
  ASSERT_EQ(arc->vertices.size(), 2u);
  // At a right angle the arc touches each line one radius from the corner: (10,0) becomes (9,0)
  // and (10,1).
  expectEnds(arc->vertices[0].point, arc->vertices[1].point, {9, 0}, {10, 1});
  // With trimming on, the shortened line is a new entity and the old id is gone.
  EXPECT_FALSE(document.store.containsEntity(first));
}

TEST_F(CornerSteps, AFailedFilletDropsTheSecondObject) {
  const std::uint64_t first = addLine({0, 0}, {10, 0});
  const std::uint64_t parallel = addLine({0, 5}, {10, 5});
  run("FILLET");
  pick(first, {2, 0});
  EXPECT_EQ(pick(parallel, {2, 5}),
            CommandReply::failure(
                "FILLET failed; source geometry unchanged. Select another second LINE/ARC:"));
  EXPECT_EQ(runtime.step, 1);
  // The first object and its pick both survive, so only the second has to be chosen again. The ids
  // and the picks must lose their last entry together to keep matching.
  EXPECT_EQ(runtime.selectedEntityIds, (std::vector<std::uint64_t>{first}));
  EXPECT_EQ(runtime.objectPicks.size(), 1u);
  EXPECT_EQ(runtime.prompt,
            "Select second LINE/ARC near retained end [Radius=1 Trim=Yes Join=No]:");
}

TEST_F(CornerSteps, FilletOptionsSetRadiusTrimAndJoin) {
  run("FILLET");
  EXPECT_EQ(run("r=2.5"),
            promptReply("Select first LINE/ARC near retained end [Radius=2.5 Trim=Yes Join=No]:"));
  // An inline option changes a setting without using up the object prompt.
  EXPECT_EQ(runtime.step, 0);
  EXPECT_EQ(run("RADIUS=0"), CommandReply::failure("Fillet radius must be positive:"));
  // The bare option asks for its value and offers the present one. It is still 2.5, so the refused
  // zero changed nothing.
  EXPECT_EQ(run("RADIUS"), promptReply("Fillet radius <2.5>: <Space=2.5>"));
  EXPECT_EQ(run("0"), CommandReply::failure("Fillet radius must be positive:"));
  // While an option is pending, the next token is its value and not an object. The refusal keeps
  // it pending, and that is why the bare 4 below is read as a radius.
  EXPECT_EQ(runtime.pendingOption, "RADIUS");
  ASSERT_TRUE(run("4").ok);
  EXPECT_EQ(runtime.numericMemory.at("FILLET.radius"), 4.0);

  // No trim means no join either; a join needs trimmed pieces, so it trims as well.
  run("JOIN yes");
  EXPECT_TRUE(runtime.filletTrim);
  EXPECT_TRUE(runtime.filletJoin);
  EXPECT_EQ(run("TRIM"), promptReply("Trim input curves [Yes/No] <Yes>:"));
  // An answer that is neither yes nor no leaves the question open.
  EXPECT_EQ(run("maybe"), CommandReply::failure("TRIM [Yes/No]:"));
  ASSERT_TRUE(run("no").ok);
  EXPECT_FALSE(runtime.filletTrim);
  EXPECT_FALSE(runtime.filletJoin);
  // Trim was just switched off; asking for a join brings it back.
  EXPECT_EQ(run("join=Y"),
            promptReply("Select first LINE/ARC near retained end [Radius=4 Trim=Yes Join=Yes]:"));
  EXPECT_EQ(run("JOIN=2"), CommandReply::failure("JOIN [Yes/No]:"));

  // The flags belong to the runtime and outlive the run.
  runtime.cancel();
  run("FILLET");
  // Cancelling must not reset these, and the new prompt has to show them.
  EXPECT_TRUE(runtime.filletTrim);
  EXPECT_TRUE(runtime.filletJoin);
  EXPECT_EQ(runtime.prompt,
            "Select first LINE/ARC near retained end [Radius=4 Trim=Yes Join=Yes]:");
}

TEST_F(CornerSteps, FilletRefusesWhatItCannotJoin) {
  const std::uint64_t locked = addLine({0, 0}, {1, 0}, lockedLayer());
  const std::uint64_t closed = addPolyline({{{0, 0}, 0.0}, {{1, 0}, 0.0}, {{1, 1}, 0.0}}, true);
  run("FILLET");
  EXPECT_EQ(enter(), CommandReply::failure("Select LINE or single-arc PLINE:"));
  EXPECT_EQ(run(id(closed)), CommandReply::failure("Select LINE or open native PLINE:"));
  EXPECT_EQ(run(id(locked)), CommandReply::failure("Fillet object or layer is locked/off/frozen."));
  // After all three refusals the command still waits for its first object.
  EXPECT_EQ(runtime.step, 0);
}

TEST_F(CornerSteps, SegmentedOpenPolylines) {
  // With two vertices the bulge decides: a real arc is not segmented, but 1e-13 counts as
  // straight. With three or more, an open polyline is segmented even if its parts are arcs, and a
  // closed one is not.
  const struct {
    const char* name;
    std::vector<PolylineVertex> vertices;
    bool closed;
    bool segmented;
  } cases[] = {
      {"straight pair", {{{0, 0}, 0.0}, {{1, 0}, 0.0}}, false, true},
      {"single arc", {{{0, 0}, 1.0}, {{1, 0}, 0.0}}, false, false},
      {"nearly straight arc", {{{0, 0}, 1e-13}, {{1, 0}, 0.0}}, false, true},
      {"three vertices with arcs", {{{0, 0}, 1.0}, {{1, 0}, 1.0}, {{2, 0}, 0.0}}, false, true},
      {"closed", {{{0, 0}, 0.0}, {{1, 0}, 0.0}, {{1, 1}, 0.0}}, true, false},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    EXPECT_EQ(isSegmentedOpenPolyline(document, addPolyline(c.vertices, c.closed)), c.segmented);
  }
  EXPECT_FALSE(isSegmentedOpenPolyline(document, addLine({0, 0}, {1, 0})));
  // An id that is not in the store gives false and does not throw.
  EXPECT_FALSE(isSegmentedOpenPolyline(document, 999));
}

// The key is matched in the upper-case text, but the value is cut from the text as typed. For
// TRIM=NO the key and the equals sign take five characters, and the rest of trim=No is No, with
// its case kept.
TEST(InlineOptionValue, TakesTheTypedValueAfterKeyAndEquals) {
  const struct {
    const char* option;
    const char* value;
    const char* key;
    // Nothing after the equals sign is still a value, an empty one; nullopt means the option was
    // not given in this form. The key must also start the text and touch the equals sign, so R
    // fits neither RADIUS=3 nor XR=1.
    std::optional<std::string> expected;
  } cases[] = {
      {"R=2.5", "r=2.5", "R", "2.5"},       {"TRIM=NO", "trim=No", "TRIM", "No"},
      {"RADIUS=", "radius=", "RADIUS", ""}, {"RADIUS=3", "radius=3", "R", std::nullopt},
      {"R", "r", "R", std::nullopt},        {"TRIM", "trim", "TRIM", std::nullopt},
      {"XR=1", "xr=1", "R", std::nullopt},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.option);
    EXPECT_EQ(inlineOptionValue(c.option, c.value, c.key), c.expected);
  }
}

}  // namespace
}  // namespace kv
