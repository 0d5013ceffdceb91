// The solar commands typed in place: caster layers, heights, the shadow layer and switch, the
// site and time words, and the regeneration that keeps live shadows in step or takes a change
// back when it fails.
#include <gtest/gtest.h>

#include <cmath>
#include <numbers>
#include <string>
#include <vector>

#include "commands/runtime/command_runtime.h"
#include "compute/solar/sun_position.h"
#include "core/store/entity_records.h"
#include "document/document.h"

namespace kv {
namespace {

// Writes straight to the store, not through a command, so adding a path does not by itself
// regenerate shadows or move solarRevision.
std::uint64_t addClosedPath(Document& document, const std::vector<Vec2>& points) {
  return document.store.addPath(points, true, EntityKind::kPolyline, document.defaultEntityStyle());
}

// The 10 x 10 square standing 10 high.
std::uint64_t addSquareCaster(Document& document) {
  const std::uint64_t id = addClosedPath(document, {{0, 0}, {10, 0}, {10, 10}, {0, 10}});
  // Heights are kept by entity id in the document, outside the entity itself. Setting one here
  // skips SOLARHEIGHT and its checks, which leaves the runtime's counters untouched for the tests.
  document.solarHeights[id] = 10;
  return id;
}

// Puts a 10-long horizontal line on the given layer. Tests use it both as a plain target and as
// user geometry that gets in the way on a shadow layer; the differing y values keep the lines
// apart.
std::uint64_t addLineOn(Document& document, std::int32_t layerId, double y) {
  EntityStyle style = document.defaultEntityStyle();
  style.layerId = layerId;
  Vec2 a{0, y};
  Vec2 b{10, y};
  return document.store.addLine(a, b, style);
}

// Recognises shadows by the generatedOutput mark in the style, not by layer, so lines a test draws
// on the shadow layer are not counted.
std::uint64_t generatedShadowCount(const Document& document) {
  std::uint64_t count = 0;
  for (const auto& [id, ref] : document.store.entityIndex)
    if (document.store.entityStyleOrDefault(id).generatedOutput != 0) ++count;
  return count;
}

// The first second of 21 June 2026 at which the sun stands above 0.5 degrees at the runtime's
// site, and the second before it, at or below.
struct Sunrise {
  CivilTime below;
  CivilTime above;
};

Sunrise findSunrise(CommandRuntime& runtime) {
  const auto at = [](std::int32_t seconds) {
    // Splits seconds since midnight into clock fields: 19830 gives 5 hours, 330 % 60 = 30 minutes
    // and 30 seconds. The offset of 9.0 is that of the runtime's default time.
    return CivilTime{2026, 6, 21, seconds / 3600, seconds / 60 % 60, seconds % 60, 9.0};
  };
  const auto elevation = [&](std::int32_t seconds) {
    // Works on a copy, so the search leaves the runtime's own time as it was.
    SolarSettings settings = runtime.solar;
    settings.time = at(seconds);
    return settings.sunSample(runtime.scheduler()).elevation;
  };
  std::int32_t low = 3 * 3600;   // night
  std::int32_t high = 9 * 3600;  // well up
  // Bisection that keeps low at or below 0.5 degrees and high above it. It relies on the sun
  // crossing that height once between 3:00 and 9:00, and ends when the two are adjacent seconds,
  // after at most 15 halvings of the 21600-second span.
  while (high - low > 1) {
    const std::int32_t middle = (low + high) / 2;
    (elevation(middle) > 0.5 ? high : low) = middle;
  }
  return {at(low), at(high)};
}

TEST(ShadowCommands, CasterLayersAreListedAddedAndRemovedByName) {
  Document document;
  document.layers.ensureLayer("Walls");
  document.layers.ensureLayer("SOLAR_SHADOW");
  CommandRuntime runtime(document);
  // An empty list does not mean that nothing casts: it is reported as AUTO. The first two fields
  // of the reply are ok and changed, so a listing succeeds without marking the document changed.
  EXPECT_EQ(runtime.execute("SOLARCASTLAYER LIST"),
            (CommandReply{true, false, "Solar caster layers: AUTO (single-layer blocks only)",
                          kReplyNothing, ""}));

  const std::uint64_t revision = runtime.solarRevision;
  EXPECT_EQ(runtime.execute("solarcastlayer add walls"),
            (CommandReply{true, true, "Solar caster layer Walls included", kReplyNothing, ""}));
  // The name is matched without regard to case, but the layer's own spelling is stored: "walls"
  // goes in as "Walls". That is what lets the next ADD, typed as WALLS, be seen as a duplicate.
  EXPECT_EQ(document.solarCasterLayers, std::vector<std::string>{"Walls"});
  EXPECT_EQ(runtime.execute("SOLARCASTLAYER ADD WALLS"),
            (CommandReply{true, false, "Solar caster layer Walls included", kReplyNothing, ""}));
  EXPECT_EQ(document.solarCasterLayers.size(), 1u);
  EXPECT_EQ(runtime.execute("SOLARCASTLAYER LIST").message, "Solar caster layers: Walls");
  // Two ADDs and a LIST have run since the reading. The rise of two shows that the counter does
  // not simply follow the changed flag, which was true only once.
  EXPECT_EQ(runtime.solarRevision, revision + 2);

  struct Case {
    const char* line;
    const char* message;
  };
  // An unknown layer is quoted back as typed, and the shadow layer is refused in any case, as a
  // shadow must not cast another. Missing and surplus arguments both give the usage line.
  const Case refusals[] = {
      {"SOLARCASTLAYER ADD nope", "Solar caster layer does not exist: nope"},
      {"SOLARCASTLAYER ADD solar_shadow", "Shadow output cannot be a solar caster source"},
      {"SOLARCASTLAYER", "SOLARCASTLAYER ADD <layer> | REMOVE <layer> | CLEAR | LIST"},
      {"SOLARCASTLAYER ADD", "SOLARCASTLAYER ADD <layer> | REMOVE <layer> | CLEAR | LIST"},
      {"SOLARCASTLAYER LIST x", "SOLARCASTLAYER ADD <layer> | REMOVE <layer> | CLEAR | LIST"},
  };
  for (const Case& c : refusals) {
    SCOPED_TRACE(c.line);
    EXPECT_EQ(runtime.execute(c.line), CommandReply::failure(c.message));
  }

  EXPECT_EQ(runtime.execute("SOLARCASTLAYER REMOVE Walls").message,
            "Solar caster layer Walls excluded");
  EXPECT_TRUE(document.solarCasterLayers.empty());
  // Adds the layer again so that the first CLEAR has something to remove; the second then finds an
  // empty list and reports success without a change.
  ASSERT_TRUE(runtime.execute("SOLARCASTLAYER ADD Walls").changed);
  EXPECT_TRUE(runtime.execute("SOLARCASTLAYER CLEAR").changed);
  EXPECT_EQ(runtime.execute("SOLARCASTLAYER CLEAR"),
            (CommandReply{true, false,
                          "Solar caster layer filter cleared; mixed-layer BLOCKs require explicit "
                          "scope",
                          kReplyNothing, ""}));
}

TEST(ShadowCommands, SolarHeightChecksItsValueAndTargets) {
  Document document;
  CommandRuntime runtime(document);
  Vec2 corner{0, 0};
  const std::uint64_t text = document.store.addText(corner, "NOTE", 2.5, 0.0,
                                                    document.defaultEntityStyle(), "", 0, 0.0, 1.0);
  const std::uint64_t first = addLineOn(document, 0, 0);
  const std::uint64_t second = addLineOn(document, 0, 5);
  // The text sits between the two lines so that skipping it must not stop the loop: the line after
  // it has to get its height too.
  document.setEntitySelection({first, text, second});

  // One value for each way to fail: zero is not positive, 2e12 is above the 1e12 limit, and x is
  // not a number.
  for (const char* line : {"SOLARHEIGHT 0", "SOLARHEIGHT 2e12", "SOLARHEIGHT x"}) {
    EXPECT_EQ(runtime.execute(line),
              CommandReply::failure("SOLARHEIGHT requires a positive drawing-unit height (<=1e12)"))
        << line;
  }
  EXPECT_EQ(runtime.execute("SOLARHEIGHT"),
            CommandReply::failure(
                "Select Line/Polyline/Curve/Surface/BLOCK first; SOLARHEIGHT <height> | CLEAR"));
  EXPECT_EQ(runtime.execute("SOLARHEIGHT 3000"),
            (CommandReply{true, true,
                          "Solar height set for 2 selected object(s); ignored 1 text annotation(s)",
                          kReplyNothing, ""}));
  EXPECT_EQ(document.solarHeights.at(first), 3000.0);
  EXPECT_EQ(document.solarHeights.at(second), 3000.0);
  EXPECT_FALSE(document.solarHeights.contains(text));
  // SOLARHEIGHT is recorded as the last command along with its full line. The SHADOW switch,
  // tested further down, leaves lastName empty.
  EXPECT_EQ(runtime.lastName, "SOLARHEIGHT");
  EXPECT_EQ(runtime.lastLine, "SOLARHEIGHT 3000");

  EXPECT_EQ(runtime.execute("SOLARHEIGHT clear").message,
            "Solar height cleared for 2 selected object(s); ignored 1 text annotation(s)");
  EXPECT_TRUE(document.solarHeights.empty());

  // Text mixed with geometry is ignored and counted, but a selection of text alone is a refusal,
  // even for CLEAR.
  document.setEntitySelection({text});
  EXPECT_EQ(runtime.execute("SOLARHEIGHT CLEAR"),
            CommandReply::failure("SOLARHEIGHT: TEXT/MTEXT/ATTRIB/ATTDEF excluded from Solar; "
                                  "select architectural geometry or BLOCK"));
  document.clearSelection();
  EXPECT_EQ(runtime.execute("SOLARHEIGHT 5"),
            CommandReply::failure("SOLARHEIGHT: select entities or BLOCK instances first"));
  const std::uint64_t point = document.store.addPoint(corner, document.defaultEntityStyle());
  // Unlike text, an unsupported entity refuses the whole selection. The line beside the point must
  // not get a height, which the empty map at the end of the test confirms.
  document.setEntitySelection({first, point});
  EXPECT_EQ(
      runtime.execute("SOLARHEIGHT 5"),
      CommandReply::failure("SOLARHEIGHT supports Line/Polyline/Curve/Surface and Block only"));
  // The layer is made in lower case while the runtime's name for it is SOLAR_SHADOW, so the
  // refusal below also depends on the names matching without regard to case.
  const std::int32_t shadowLayer =
      static_cast<std::int32_t>(document.layers.ensureLayer("solar_shadow").value());
  document.setEntitySelection({addLineOn(document, shadowLayer, 9)});
  EXPECT_EQ(runtime.execute("SOLARHEIGHT 5"),
            CommandReply::failure("SOLARHEIGHT cannot target the generated shadow layer"));
  // An id far above the few handed out here, so it names no entity. The selection accepts it, and
  // the command is what has to reject it.
  document.setEntitySelection({first + 1000});
  EXPECT_EQ(runtime.execute("SOLARHEIGHT 5"), CommandReply::failure("Invalid selected entity"));
  // The heights were cleared earlier, so an empty map means that none of the refusals since then
  // wrote a height before failing.
  EXPECT_TRUE(document.solarHeights.empty());
}

TEST(ShadowCommands, ShadowLayerIsCreatedOnceAndNeverTheDefaultLayer) {
  Document document;
  CommandRuntime runtime(document);
  EXPECT_EQ(runtime.execute("SHADOWLAYER"),
            (CommandReply{true, true, "Shadow layer SOLAR_SHADOW created with Plot OFF",
                          kReplyNothing, ""}));
  const LayerRecord* layer =
      document.layers.findById(document.layers.findIdByName("SOLAR_SHADOW").value());
  ASSERT_NE(layer, nullptr);
  // Plot OFF applies when the command creates the layer. Selecting it again keeps whatever the
  // user has chosen, hence the changed flag of false in the next reply.
  EXPECT_FALSE(layer->isPlottable);
  EXPECT_EQ(
      runtime.execute("SHADOWLAYER"),
      (CommandReply{true, false, "Shadow layer SOLAR_SHADOW selected; plot preference preserved",
                    kReplyNothing, ""}));
  EXPECT_EQ(runtime.lastName, "SHADOWLAYER");
  EXPECT_EQ(runtime.execute("SHADOWLAYER 0"),
            CommandReply::failure("SHADOWLAYER: Choose a non-default shadow layer"));
  EXPECT_EQ(runtime.execute("SHADOWLAYER a b"),
            CommandReply::failure("SHADOWLAYER [name] (new layer defaults to non-plot)"));
  EXPECT_EQ(runtime.execute("SHADOWLAYER Shade").message,
            "Shadow layer Shade created with Plot OFF");
  // The command also redirects later shadows, by changing the name the runtime holds. The refused
  // "0" and "a b" before it had no such effect on the layer chosen here.
  EXPECT_EQ(runtime.shadowLayerName, "Shade");
}

TEST(ShadowCommands, ShadowSwitchFollowsTheSunAndClearsOnlyGeneratedSurfaces) {
  Document document;
  const std::uint64_t caster = addSquareCaster(document);
  CommandRuntime runtime(document);
  const Sunrise sunrise = findSunrise(runtime);

  // The two times are one second apart, which pins the switch at 0.5 degrees. Here the sun is just
  // under half a degree up, yet the command already treats it as below the horizon.
  runtime.solar.time = sunrise.below;
  EXPECT_EQ(runtime.execute("SHADOW"),
            (CommandReply{true, true,
                          "Solar active; sun below horizon, shadows will regenerate when daylight "
                          "returns",
                          kReplyNothing, ""}));
  // With too little sun the switch still turns on and stays live, with no surface made, so a later
  // change of time can bring the shadow.
  EXPECT_TRUE(runtime.shadowOn);
  EXPECT_TRUE(runtime.shadowLive);
  EXPECT_EQ(generatedShadowCount(document), 0u);

  // Setting the field directly regenerates nothing; the SHADOW ON that follows does the work.
  runtime.solar.time = sunrise.above;
  EXPECT_EQ(runtime.execute("SHADOW ON"),
            (CommandReply{true, true,
                          "Solar shadow regenerated in SOLAR_SHADOW (native SURFACE; text "
                          "excluded; new layer Plot OFF)",
                          kReplyNothing, ""}));
  EXPECT_EQ(generatedShadowCount(document), 1u);

  EXPECT_EQ(runtime.execute("SHADOW maybe"), CommandReply::failure("SHADOW [ON|OFF|UPDATE|CLEAR]"));
  // The argument count has its own usage text: an unknown word lists all four choices, a surplus
  // argument only ON and OFF.
  EXPECT_EQ(runtime.execute("SHADOW ON now"), CommandReply::failure("SHADOW [ON|OFF]"));
  const std::uint64_t revision = runtime.solarRevision;
  // Without an argument the word toggles: the bare SHADOW above turned shadows on, and here
  // SHADOWS turns them off and removes the surface.
  EXPECT_EQ(
      runtime.execute("SHADOWS"),
      (CommandReply{true, true, "Removed 1 generated shadow surface(s); source geometry preserved",
                    kReplyNothing, ""}));
  EXPECT_FALSE(runtime.shadowOn);
  EXPECT_FALSE(runtime.shadowLive);
  EXPECT_EQ(runtime.solarRevision, revision + 1);
  EXPECT_TRUE(document.store.containsEntity(caster));
  // Nothing generated is left, so a further CLEAR reports no change.
  EXPECT_FALSE(runtime.execute("SHADOW CLEAR").changed);
  EXPECT_EQ(runtime.lastName, "");
}

TEST(ShadowCommands, RegenerationCountsOnlySuccessesAndKeepsTheLastError) {
  Document document;
  addSquareCaster(document);
  CommandRuntime runtime(document);
  const std::uint64_t revision = runtime.solarRevision;
  // An empty optional means success; on failure it holds the error text.
  EXPECT_EQ(runtime.regenerateShadows(), std::nullopt);
  EXPECT_EQ(runtime.regenerateShadows(), std::nullopt);
  // The second run had the same casters and sun as the first and still counts, so the revision
  // counts successful regenerations, not differences in the result.
  EXPECT_EQ(runtime.solarRevision, revision + 2);
  // A regeneration replaces the earlier surface. If it only added, two runs would leave two.
  EXPECT_EQ(generatedShadowCount(document), 1u);

  // Something the user drew on the shadow layer blocks the next publication.
  addLineOn(document,
            static_cast<std::int32_t>(document.layers.findIdByName("SOLAR_SHADOW").value()), 50);
  // Moves the sun on from the default noon, so this run has a different shadow to publish.
  runtime.solar.time.hour = 14;
  const std::optional<std::string> error = runtime.regenerateShadows();
  ASSERT_TRUE(error);
  EXPECT_EQ(*error,
            "Shadow output layer contains unowned CAD geometry; choose an empty SHADOWLAYER");
  EXPECT_EQ(runtime.lastShadowError, *error);
  EXPECT_EQ(runtime.solarRevision, revision + 2);
  // The same failure reaches a typed command with its name put in front, while the stored error
  // stays bare.
  EXPECT_EQ(runtime.execute("SHADOW ON"), CommandReply::failure("SHADOW: " + *error));
}

TEST(ShadowCommands, LiveShadowsTakeAFailedChangeBack) {
  Document document;
  addSquareCaster(document);
  CommandRuntime runtime(document);
  ASSERT_TRUE(runtime.execute("SHADOW ON").ok);

  // A caster of 20000 edges projects past the edge budget.
  std::vector<Vec2> ring;
  for (int i = 0; i < 20000; ++i) {
    const double angle = 2.0 * std::numbers::pi * i / 20000;
    // A circle of radius 100 around (500, 500), well clear of the square at the origin. Its 20000
    // edges alone are within the 65535 budget; it is the projection that goes over.
    ring.push_back({500 + 100 * std::cos(angle), 500 + 100 * std::sin(angle)});
  }
  const std::uint64_t big = addClosedPath(document, ring);
  document.setEntitySelection({big});
  const std::uint64_t revision = runtime.solarRevision;
  EXPECT_EQ(runtime.execute("SOLARHEIGHT 20"),
            CommandReply::failure("SOLARHEIGHT: Shadow projection exceeds 65535-edge budget; "
                                  "previous shadow preserved"));
  // The height is set before the regeneration that fails, so it has to be taken out again;
  // otherwise each later update would fail on the same caster.
  EXPECT_FALSE(document.solarHeights.contains(big));
  // The reading was taken after the ring was stored, so an equal revision and one surface show
  // that the failed command left the shadow state as it was.
  EXPECT_EQ(runtime.solarRevision, revision);
  EXPECT_EQ(generatedShadowCount(document), 1u);

  // A solar word still succeeds when the shadow cannot follow, and says why.
  const std::int32_t shadowLayer =
      static_cast<std::int32_t>(document.layers.findIdByName("SOLAR_SHADOW").value());
  addLineOn(document, shadowLayer, 80);
  const CommandReply reply = runtime.execute("SUNTIME 2026-06-21 12:00");
  EXPECT_TRUE(reply.ok);
  EXPECT_TRUE(reply.changed);
  // Only the end is compared, because the reply starts with the command's own message and the
  // shadow's error is appended to it.
  EXPECT_TRUE(reply.message.ends_with(
      "; shadow update unavailable: Shadow output layer contains unowned CAD geometry; choose an "
      "empty SHADOWLAYER; previous shadow preserved"))
      << reply.message;
  // Unlike the height above, the new time is kept: the default month is 1, so a 6 proves it was
  // not rolled back.
  EXPECT_EQ(runtime.solar.time.month, 6);
  EXPECT_EQ(runtime.lastName, "SUNTIME");
  EXPECT_EQ(runtime.lastLine, "SUNTIME 2026-06-21 12:00");
  // The step comes from the solar word itself, as a failed regeneration adds none.
  EXPECT_EQ(runtime.solarRevision, revision + 1);

  // A shadow layer that cannot take the shadow is not kept; one that can moves it there.
  const std::int32_t busy = static_cast<std::int32_t>(document.layers.ensureLayer("Busy").value());
  addLineOn(document, busy, 90);
  EXPECT_EQ(runtime.execute("SHADOWLAYER Busy"),
            CommandReply::failure("SHADOWLAYER: Shadow output layer contains unowned CAD "
                                  "geometry; choose an empty SHADOWLAYER; previous shadow "
                                  "preserved"));
  // The name must go back to the old layer after the refusal, or later updates would aim at a
  // layer that cannot take the shadow.
  EXPECT_EQ(runtime.shadowLayerName, "SOLAR_SHADOW");
  EXPECT_EQ(runtime.execute("SHADOWLAYER Shade").message,
            "Shadow layer Shade created with Plot OFF");
  // One surface means that the old one was removed as the new one was made. The user's line at y =
  // 80 no longer blocks, since it lies on the layer left behind.
  EXPECT_EQ(generatedShadowCount(document), 1u);
  // A successful regeneration clears the error kept from the failures before it.
  EXPECT_TRUE(runtime.lastShadowError.empty());
}

}  // namespace
}  // namespace kv
