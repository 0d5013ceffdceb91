// The printer back end on a recording device at 600 dpi: pens, dots, polygons, texts and their
// runs, the page clip, far coordinates, and the dry run that touches nothing.
#include "plot/print/gdi_printer_backend.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <climits>
#include <optional>
#include <string>
#include <vector>

#include "document/document.h"
#include "plot/page_setup/plot_setup.h"
#include "plot/print/print_job.h"
#include "render/core/core_scene_renderer.h"
#include "tests/plot/colour_style.h"
#include "tests/plot/print/recording_printer_device.h"
#include "tests/support/math_constants.h"
#include "tests/support/thrown_message.h"

namespace kv::ui {
namespace {

using platform::DevicePoint;
using platform::DeviceRect;
using test::RecordingPrinterDevice;

// An A4 portrait sheet at 600 dpi with a 100-pixel unprintable border; 10 pixels per unit and
// page edges off the pixel grid.
PrinterPageMetrics fixtureMetrics() {
  // In order: sheet width and height, the printable area's left, top, right and bottom, then the
  // two resolutions. Device coordinates start at the printable corner, so each page position loses
  // 100 pixels on its way to the device.
  return {4961.0, 7016.0, 100.0, 100.0, 4861.0, 6916.0, 600.0, 600.0};
}

// With these values a point maps to x = 10 x + 236.4 - 100 and y = 6779.6 - 100 - 10 y, the y axis
// being flipped. The fractions .4, .5, .2 and .6 make floor, ceil and nearest give different
// results, so a wrong rounding shows up. Changing any edge here shifts nearly all the pixel
// numbers expected below.
PrinterPagePlacement fixturePlacement() {
  PrinterPagePlacement placement;
  placement.ok = true;
  placement.window = Aabb2{0.0, 0.0, 400.0, 600.0};
  placement.pageLeft = 236.4;
  placement.pageTop = 300.5;
  placement.pageRight = 4724.2;
  placement.pageBottom = 6779.6;
  placement.pixelsPerUnitX = 10.0;
  placement.pixelsPerUnitY = 10.0;
  // 10 pixels at 600 dpi are 10 / 600 * 25.4 = 0.4233 mm, which keeps the scale in step with the
  // pixels per unit.
  placement.scale = 0.4233;
  return placement;
}

render::PrimitiveStyle style(float width = 1.0f, std::uint32_t colour = 0x00336699) {
  render::PrimitiveStyle s;
  s.strokeWidth = width;
  s.colour = colour;
  return s;
}

// The position (1, 50) maps to (146.4, 6179.6), hence the device point (146, 6180) in the text
// tests. The default height of 2 units is 20 pixels.
render::TextPrimitive text(std::string_view utf8, double height = 2.0, double rotation = 0.0,
                           double lineSpacing = 1.0) {
  render::TextPrimitive t;
  t.position = {1.0, 50.0};
  t.height = height;
  t.rotation = rotation;
  t.text = utf8;
  t.lineSpacing = lineSpacing;
  return t;
}

// The backend is given a pointer to the device, so the device is declared first: it is built
// before the backend and destroyed after it. The leading false means a real pass, not a dry run.
struct BackendFixture {
  RecordingPrinterDevice device;
  GdiPrinterBackend backend{false, &device, fixturePlacement(), fixtureMetrics()};
};

// Converting a double outside the range of int is undefined in C++, so the clamp has to come
// before the conversion. NaN has no nearest integer and gives 0. The last case is just above
// INT_MAX and must not wrap round to a negative number.
TEST(NearestDeviceInt, RoundsHalvesAwayAndClampsToTheIntRange) {
  const struct {
    double value;
    std::int32_t expected;
  } cases[] = {{2.5, 3},         {-2.5, -3},
               {2.49, 2},        {1e20, INT_MAX},
               {-1e20, INT_MIN}, {test::kInf, INT_MAX},
               {test::kNaN, 0},  {2147483647.4, INT_MAX}};
  for (const auto& c : cases) {
    SCOPED_TRACE(c.value);
    EXPECT_EQ(nearestDeviceInt(c.value), c.expected);
  }
}

TEST(GdiPrinterBackend, MapsPointsAndClipsThePageOutwardToWholePixels) {
  BackendFixture f;
  // beginFrame is what sends the page clip, so it is the first of the two calls here. Tests that
  // leave it out see their drawing calls alone.
  f.backend.beginFrame({});
  f.backend.drawLine({1.0, 2.0}, {3.0, 4.0}, style());
  ASSERT_EQ(f.device.calls.size(), 2u);
  EXPECT_EQ(f.device.calls[0].kind, "clip");
  // floor(236.4 - 100), floor(300.5 - 100), ceil(4724.2 - 100), ceil(6779.6 - 100)
  EXPECT_EQ(f.device.calls[0].rect, (DeviceRect{136, 200, 4625, 6680}));
  // x = nearest(10 x + 136.4), y = nearest(6679.6 - 10 y)
  EXPECT_EQ(f.device.calls[1].points, (std::vector<DevicePoint>{{146, 6660}, {166, 6640}}));
  // The covering rectangle rounds outward where points round to nearest: x runs from 146.4 to
  // 166.9 and gives 146 to 167, y runs from 6639.1 to 6659.6 and gives 6639 to 6660.
  EXPECT_EQ(f.backend.coveringDeviceRect(Aabb2{1.0, 2.0, 3.05, 4.05}),
            (DeviceRect{146, 6639, 167, 6660}));
}

// A dip is 1/96 inch, so one is 600 / 96 = 6.25 pixels. Width 1 gives 6, width 2 gives 12.5 and
// rounds away to 13, and 0.1 gives 0.625, which rounds up to 1. Zero and negative widths are
// raised to 1.
TEST(GdiPrinterBackend, PenWidthsScaleFromDipsAndNeverDropBelowOnePixel) {
  const struct {
    float dips;
    std::int32_t pen;
  } cases[] = {{0.0f, 1}, {1.0f, 6}, {0.1f, 1}, {-3.0f, 1}, {2.0f, 13}};
  for (const auto& c : cases) {
    SCOPED_TRACE(c.dips);
    BackendFixture f;
    f.backend.drawLine({1.0, 2.0}, {3.0, 4.0}, style(c.dips));
    ASSERT_EQ(f.device.calls.size(), 1u);
    EXPECT_EQ(f.device.calls[0].pen, c.pen);
  }
}

// The box is built round the rounded centre (146, 6660), and its right and bottom edges lie one
// past the circle. Size 0 takes the minimum radius of 1: 146 - 1 = 145 and 146 + 1 + 1 = 148. Size
// 4 gives 4 * 6.25 = 25 pixels each way: 121 and 172. Both cases use stroke width 1, yet the pens
// are 1 and 12, so the pen follows the size of the dot and not the style.
TEST(GdiPrinterBackend, DotsAreCirclesOfAtLeastOnePixelRadius) {
  const struct {
    double size;
    DeviceRect box;
    std::int32_t pen;
  } cases[] = {{0.0, {145, 6659, 148, 6662}, 1}, {4.0, {121, 6635, 172, 6686}, 12}};
  for (const auto& c : cases) {
    SCOPED_TRACE(c.size);
    BackendFixture f;
    f.backend.drawDot({1.0, 2.0}, c.size, style(1.0f, 0xFF102030));
    ASSERT_EQ(f.device.calls.size(), 1u);
    EXPECT_EQ(f.device.calls[0].kind, "ellipse");
    EXPECT_EQ(f.device.calls[0].rect, c.box);
    EXPECT_EQ(f.device.calls[0].pen, c.pen);
    EXPECT_EQ(f.device.calls[0].colour, 0x102030u) << "alpha is dropped";
  }
}

// A fill reaches the device with its opacity and its rule: a translucent shadow stays
// translucent on paper, an imported artwork keeps its winding.
TEST(GdiPrinterBackend, PolygonsKeepTheirOpacityAndFillRule) {
  const struct {
    float opacity;
    std::uint8_t nonZero;
  } cases[] = {{1.0f, 0}, {0.32f, 0}, {1.0f, 1}};
  for (const auto& c : cases) {
    SCOPED_TRACE(c.opacity);
    BackendFixture f;
    render::PrimitiveStyle fill = style(1.0f, 0x00738797);
    fill.fillOpacity = c.opacity;
    fill.nonZeroFill = c.nonZero;
    const Vec2 triangle[] = {{1.0, 1.0}, {5.0, 1.0}, {1.0, 5.0}};
    f.backend.fillPolygon(triangle, fill);
    ASSERT_EQ(f.device.calls.size(), 1u);
    EXPECT_EQ(f.device.calls[0].kind, "polygon");
    EXPECT_EQ(f.device.calls[0].colour, 0x738797u);
    EXPECT_FLOAT_EQ(static_cast<float>(f.device.calls[0].opacity), c.opacity);
    EXPECT_EQ(f.device.calls[0].nonZero, c.nonZero != 0);
  }
}

// These inputs are skipped silently; an exception would fail the test as well. Two points enclose
// no area. A height of 1e6 units would be 10 million pixels and is left out just like zero,
// negative and non-finite heights.
TEST(GdiPrinterBackend, DrawsNothingForDegeneratePolygonsAndTextsThatCannotPrint) {
  BackendFixture f;
  const Vec2 two[] = {{1.0, 1.0}, {5.0, 5.0}};
  f.backend.fillPolygon(two, style());
  for (double height : {0.0, -1.0, test::kInf, test::kNaN, 1e6})
    f.backend.drawText(text("A", height), style());
  f.backend.drawText(text(""), style());
  EXPECT_TRUE(f.device.calls.empty());
}

// The selected, locked and reference flags are all set at once, and none may change the colour
// that reaches the paper.
TEST(GdiPrinterBackend, SelectedContentPrintsInItsOwnColour) {
  BackendFixture f;
  render::PrimitiveStyle selected = style(1.0f, 0x00123456);
  selected.selected = 1;
  selected.locked = 1;
  selected.reference = 1;
  f.backend.drawLine({1.0, 2.0}, {3.0, 4.0}, selected);
  ASSERT_EQ(f.device.calls.size(), 1u);
  EXPECT_EQ(f.device.calls[0].colour, 0x123456u);
}

TEST(GdiPrinterBackend, MixedFontsPrintAsRunsOnOneBaseline) {
  BackendFixture f;
  // The literal is split because B is a hexadecimal digit: written in one piece, the escape would
  // read on into it and no longer mean a single byte.
  f.backend.drawText(text("A\xE2\x8C\x80"
                          "B"),
                     style());
  ASSERT_EQ(f.device.calls.size(), 3u);
  const DevicePoint origin{146, 6180};  // (1, 50) mapped
  // A run starts where the one before it ended. The recording device's advance is 10 pixels for A
  // and 30 for the three-byte character, so x goes 146, 156, 186, while y, height and escapement
  // stay the same for all three.
  const struct {
    const char* face;
    const char* text;
    std::int32_t x;
  } runs[] = {
      {"NanumGothic", "A", 146}, {"osifont", "\xE2\x8C\x80", 156}, {"NanumGothic", "B", 186}};
  for (std::size_t i = 0; i < 3; ++i) {
    SCOPED_TRACE(i);
    const test::RecordedCall& call = f.device.calls[i];
    EXPECT_EQ(call.face, runs[i].face);
    EXPECT_EQ(call.text, runs[i].text);
    EXPECT_EQ(call.points[0], (DevicePoint{runs[i].x, origin.y}));
    EXPECT_EQ(call.height, 20);
    EXPECT_EQ(call.escapement, 0);
  }
}

// A line moves down by the text height of 20 pixels times the spacing, and the spacing counts as
// at least 1: 0.5 still gives 6180 + 20 = 6200, while 2 gives 6220. At 90 degrees the text runs up
// the sheet, so the next line lies to the right, 146 + 20 = 166. Escapement is in tenths of a
// degree, hence 900.
TEST(GdiPrinterBackend, LinesFollowOneAnotherAcrossTheTextDirection) {
  const struct {
    const char* name;
    double rotation;
    double spacing;
    std::int32_t escapement;
    DevicePoint second;
  } cases[] = {
      {"spacing below 1 keeps one height", 0.0, 0.5, 0, {146, 6200}},
      {"double spacing", 0.0, 2.0, 0, {146, 6220}},
      {"rotated 90 degrees", test::kPi / 2.0, 1.0, 900, {166, 6180}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    BackendFixture f;
    f.backend.drawText(text("a\nb", 2.0, c.rotation, c.spacing), style());
    ASSERT_EQ(f.device.calls.size(), 2u);
    EXPECT_EQ(f.device.calls[0].points[0], (DevicePoint{146, 6180}));
    EXPECT_EQ(f.device.calls[1].points[0], c.second);
    EXPECT_EQ(f.device.calls[1].escapement, c.escapement);
  }
}

TEST(GdiPrinterBackend, MTextLosesItsFormattingAndCodesExpand) {
  BackendFixture f;
  // The braces and the font code vanish, \P breaks the line, and %%c and %%d each become one
  // character. The first line still gives two runs, because the character from %%c is printed from
  // the other font than the digit 5 after it.
  render::TextPrimitive t = text("{\\fArial;%%c5}\\P%%d");
  t.isMText = 1;
  f.backend.drawText(t, style());
  ASSERT_EQ(f.device.calls.size(), 3u);
  EXPECT_EQ(f.device.calls[0].text, "\xE2\x8C\x80");
  EXPECT_EQ(f.device.calls[1].text, "5");
  EXPECT_EQ(f.device.calls[2].text, "\xC2\xB0");
  // It hangs from its insertion point: each baseline one height lower than a TEXT's.
  EXPECT_EQ(f.device.calls[0].points[0], (DevicePoint{146, 6200}));
  EXPECT_EQ(f.device.calls[2].points[0], (DevicePoint{146, 6220}));
}

// Each way a text can fail has its own message, and the caller gets it as an exception. The first
// two cases leave the device reporting Drawn, so those failures must come from the backend's own
// check of the text: a lead byte with nothing after it, and characters that neither font holds.
// The other four come from the status that the device returns.
TEST(GdiPrinterBackend, TextFailuresCarryTheirMessages) {
  const struct {
    const char* name;
    const char* text;
    platform::DeviceTextStatus status;
    const char* message;
  } cases[] = {
      {"invalid UTF-8", "A\xC3", platform::DeviceTextStatus::Drawn, kPrinterTextInvalidUtf8},
      {"in neither font", "\xE0\xB8\x81\xE0\xB8\xB2", platform::DeviceTextStatus::Drawn,
       "CAD printer glyph missing from NanumGothic and OSIFont"},
      {"face substituted", "A", platform::DeviceTextStatus::FaceSubstituted,
       "Bundled native CAD printer font unavailable"},
      {"no font", "A", platform::DeviceTextStatus::FontNotCreated,
       "Unable to create native CAD printer font"},
      {"not measured", "A", platform::DeviceTextStatus::NotMeasured,
       "Unable to measure native CAD printer glyphs"},
      {"not drawn", "A", platform::DeviceTextStatus::NotDrawn, "Native CAD printer text failed"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    BackendFixture f;
    f.device.textStatus = c.status;
    EXPECT_EQ(test::thrownMessage([&] { f.backend.drawText(text(c.text), style()); }), c.message);
  }
}

TEST(GdiPrinterBackend, DryRunTouchesNoDevice) {
  RecordingPrinterDevice device;
  // The dry run is still handed a device, so that any call it made by mistake would be recorded
  // and seen.
  GdiPrinterBackend dryRun(true, &device, fixturePlacement(), fixtureMetrics());
  dryRun.beginFrame({});
  dryRun.drawLine({1.0, 2.0}, {3.0, 4.0}, style());
  const Vec2 square[] = {{0, 0}, {1, 0}, {1, 1}, {0, 1}};
  dryRun.fillPolygon(square, style());
  dryRun.drawDot({1.0, 1.0}, 1.0, style());
  // The text holds a character missing from both fonts and a broken UTF-8 byte. In a real pass
  // either would throw; the dry run must get past both without an exception.
  dryRun.drawText(text("A\xE0\xB8\x81\n\xC3"), style());
  EXPECT_TRUE(device.calls.empty());
}

// The limits are those of the page clip, 136 to 4625 and 200 to 6680, widened by the slack on all
// four sides.
bool withinPage(DevicePoint p, std::int32_t slack) {
  return p.x >= 136 - slack && p.x <= 4625 + slack && p.y >= 200 - slack && p.y <= 6680 + slack;
}

// Far coordinates do not fit the device's 32-bit integers, and clamping x and y separately could
// bend a line. So the geometry is cut in floating point first and rounded afterwards. Of the five
// primitives three reach the device: the line wholly off the page and the far dot produce no call.
TEST(GdiPrinterBackend, FarGeometryIsCutToThePageBeforeRounding) {
  BackendFixture f;
  f.backend.drawLine({0.0, 0.0}, {1e12, 1e12}, style());
  // The ends differ by a finite amount, but its square overflows a double, so a cut that worked
  // with squared lengths would fail on this line.
  f.backend.drawLine({-1e300, 5.0}, {1e300, 5.0}, style());
  f.backend.drawLine({1e13, 1e13}, {2e13, 2e13}, style());  // wholly off the page
  // The square surrounds the whole page, so the cut leaves a rectangle the size of the grown page,
  // again with four corners.
  const Vec2 huge[] = {{-1e15, -1e15}, {1e15, -1e15}, {1e15, 1e15}, {-1e15, 1e15}};
  f.backend.fillPolygon(huge, style());
  f.backend.drawDot({1e14, 0.0}, 1.0, style());
  ASSERT_EQ(f.device.calls.size(), 3u);
  for (const test::RecordedCall& call : f.device.calls) {
    SCOPED_TRACE(call.kind);
    // The cut lets geometry reach 8 pixels past the page; 9 leaves one more for rounding.
    for (DevicePoint p : call.points)
      EXPECT_TRUE(withinPage(p, 9)) << p.x << ", " << p.y;
  }
  // The diagonal starts at the window's lower-left corner and leaves through the page's right
  // side grown by the pen and its slack: x = 4624.2 + 8, y = 6679.6 - (4632.2 - 136.4).
  EXPECT_EQ(f.device.calls[0].points[0], (DevicePoint{136, 6680}));
  EXPECT_EQ(f.device.calls[0].points[1], (DevicePoint{4632, 2184}));
  EXPECT_EQ(f.device.calls[2].kind, "polygon");
  EXPECT_EQ(f.device.calls[2].points.size(), 4u);
}

TEST(GdiPrinterBackend, LayersThatDoNotPlotAreLeftOut) {
  Document document;
  const std::uint32_t hidden = *document.layers.ensureLayer("NOPLOT");
  ASSERT_TRUE(document.layers.setLayerPlottable(hidden, false));
  EntityStyle plotted;
  EntityStyle notPlotted;
  // The second line differs from the first in its layer and its place. It lies at y = 30, which
  // would print at 6380, so the y checked at the end tells which of the two was printed.
  notPlotted.layerId = static_cast<std::int32_t>(hidden);
  Vec2 a{10.0, 10.0}, b{20.0, 10.0}, c{10.0, 30.0}, d{20.0, 30.0};
  document.store.addLine(a, b, plotted);
  document.store.addLine(c, d, notPlotted);

  RecordingPrinterDevice device;
  GdiPrinterBackend backend(false, &device, fixturePlacement(), fixtureMetrics());
  render::CoreSceneRenderer renderer;
  PlotPageSetup setup;
  // The frame and the backend are built from the same placement and metrics. They must agree,
  // since the renderer works from one and the backend maps points with the other.
  renderer.render(document, printFrame(fixturePlacement(), fixtureMetrics()), backend,
                  printRenderOptions(setup, false));
  // The page clip is recorded among the calls too, so the lines are picked out before they are
  // counted.
  std::vector<test::RecordedCall> lines;
  for (const test::RecordedCall& call : device.calls)
    if (call.kind == "line") lines.push_back(call);
  ASSERT_EQ(lines.size(), 1u);
  EXPECT_EQ(lines[0].points[0].y, 6580);  // y = 10
}

// The calls the printed pass of the drawing makes on the recording device.
std::vector<test::RecordedCall> printedCalls(const Document& document,
                                             const PlotPageSetup& setup = {}) {
  RecordingPrinterDevice device;
  GdiPrinterBackend backend(false, &device, fixturePlacement(), fixtureMetrics());
  render::CoreSceneRenderer renderer;
  renderer.render(document, printFrame(fixturePlacement(), fixtureMetrics()), backend,
                  printRenderOptions(setup, false));
  return device.calls;
}

TEST(GdiPrinterBackend, EntitiesPrintInTheirColoursOnWhitePaper) {
  Document document;
  const std::uint32_t red = *document.layers.ensureLayer("RED");
  ASSERT_TRUE(document.layers.setLayerColor(red, 0xFF0000));
  // The style's own colour is white while its layer is red, so a red print proves that the colour
  // was taken from the layer.
  EntityStyle onRed = test::colourStyle(0xFFFFFF, kStyleColorByLayer);
  onRed.layerId = static_cast<std::int32_t>(red);
  // On paper, white that comes from layer 0 or from colour index 7 turns into black ink. White
  // given as a true colour is meant literally and stays white, and other colours pass unchanged.
  const struct {
    const char* name;
    EntityStyle style;
    std::uint32_t printed;
  } cases[] = {
      {"white by layer on layer 0", test::colourStyle(0xFFFFFF, kStyleColorByLayer), 0x000000},
      {"explicit ACI 7", test::colourStyle(0xFFFFFF, 0, 7), 0x000000},
      {"ACI 1", test::colourStyle(0xFF0000, 0, 1), 0xFF0000},
      {"true-colour white", test::colourStyle(0xFFFFFF, 0), 0xFFFFFF},
      {"by layer on a red layer", onRed, 0xFF0000},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    // Each case draws on a fresh copy, so one line is printed at a time, and the copy still has
    // the red layer under the id that onRed holds.
    Document drawing = document;
    Vec2 a{10.0, 10.0}, b{20.0, 10.0};
    drawing.store.addLine(a, b, c.style);
    const std::vector<test::RecordedCall> calls = printedCalls(drawing);
    ASSERT_EQ(calls.size(), 2u);
    EXPECT_EQ(calls[0].kind, "clip");
    EXPECT_EQ(calls[1].kind, "line");
    EXPECT_EQ(calls[1].colour, c.printed);
  }
}

// A solid fill takes the paper rule of its hatch: the white of a hatch by layer on layer 0 is
// black ink, as the hatch's own lines are.
TEST(GdiPrinterBackend, SolidFillsPrintInTheColourTheirHatchPrintsIn) {
  // The material holds white in three of the four cases, but the printed colour differs between
  // them. The entity's style therefore decides whether white becomes black, not the material's
  // colour alone.
  const struct {
    const char* name;
    EntityStyle style;
    std::uint32_t material;
    std::uint32_t printed;
  } cases[] = {
      {"white by layer on layer 0", test::colourStyle(0xFFFFFF, kStyleColorByLayer), 0xFFFFFF,
       0x000000},
      {"explicit ACI 7", test::colourStyle(0xFFFFFF, 0, 7), 0xFFFFFF, 0x000000},
      {"ACI 1", test::colourStyle(0xFF0000, 0, 1), 0xFF0000, 0xFF0000},
      {"true-colour white", test::colourStyle(0xFFFFFF, 0), 0xFFFFFF, 0xFFFFFF},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    Document drawing;
    SurfaceMaterial material;
    material.kind = kMaterialSolidFill;
    material.color = c.material;
    drawing.store.addSurface({{{10, 10}, {20, 10}, {20, 20}}}, c.style, material);
    std::vector<test::RecordedCall> fills;
    for (const test::RecordedCall& call : printedCalls(drawing))
      if (call.kind == "polygon") fills.push_back(call);
    ASSERT_EQ(fills.size(), 1u);
    EXPECT_EQ(fills[0].colour, c.printed);
  }
}

TEST(GdiPrinterBackend, DimensionPartsOfTheirOwnColourPrintAsThatColourWould) {
  Document document;
  // The entity itself is green, but its lines and text carry colour numbers of their own: 7, which
  // prints black, and 1, which prints red. Any green in the calls would mean that a part fell back
  // to the entity's colour.
  DimensionMetadata metadata;
  metadata.dimLineColor = 7;
  metadata.extLineColor = 1;
  metadata.textColor = 7;
  metadata.textHeight = 2.0;
  Vec2 first{10.0, 10.0}, second{30.0, 10.0}, location{20.0, 20.0};
  document.store.addDimension(first, second, location, test::colourStyle(0x00FF00, 0, 3), 0, 0.0,
                              "Standard", "", metadata);
  std::vector<std::uint32_t> colours;
  for (const test::RecordedCall& call : printedCalls(document))
    if (call.kind != "clip") colours.push_back(call.colour);
  ASSERT_FALSE(colours.empty());
  // Each drawing call has to be one of the two colours, and both have to occur. The number of
  // calls is left open, so the test does not depend on how a dimension is broken into primitives.
  for (const std::uint32_t colour : colours)
    EXPECT_TRUE(colour == 0x000000 || colour == 0xFF0000) << std::hex << colour;
  EXPECT_NE(std::find(colours.begin(), colours.end(), 0x000000u), colours.end());
  EXPECT_NE(std::find(colours.begin(), colours.end(), 0xFF0000u), colours.end());
}

enum class Primitive { kLine, kLineJustBelowThePage, kSquare, kDot, kText };

// Draws one primitive with the given style, so that the table below can name it as data. The line
// from (1, 2) to (3, 4) lies inside the first window of that table and outside the second.
void drawOne(GdiPrinterBackend& backend, Primitive primitive, const render::PrimitiveStyle& s) {
  const Vec2 square[] = {{10, 10}, {20, 10}, {20, 20}, {10, 20}};
  switch (primitive) {
    case Primitive::kLine:
      return backend.drawLine({1.0, 2.0}, {3.0, 4.0}, s);
    case Primitive::kLineJustBelowThePage:
      // 4 pixels below the page: drawn within the clip's slack of 8, but farther off than the
      // half pen of 3 that would still reach the page.
      return backend.drawLine({1.0, -0.4}, {30.0, -0.4}, s);
    case Primitive::kSquare:
      return backend.fillPolygon(square, s);
    case Primitive::kDot:
      return backend.drawDot({5.0, 5.0}, 1.0, s);
    case Primitive::kText:
      return backend.drawText(text("A"), s);
  }
}

// The sheet counts as marked once something other than white has been drawn where it can show.
// White is judged after the alpha byte is dropped, so 0xFFFFFFFF is white as well. Being sent to
// the device is not enough: the line in the slack is drawn and still leaves no mark.
TEST(GdiPrinterBackend, OnlyInkOnThePageAndInTheWindowMarksTheSheet) {
  const Aabb2 aroundTheLine{0.0, 0.0, 50.0, 50.0};
  const Aabb2 awayFromTheLine{100.0, 100.0, 200.0, 200.0};
  const struct {
    const char* name;
    Primitive primitive;
    std::uint32_t colour;
    std::optional<Aabb2> window;
    bool marked;
  } cases[] = {
      {"black line", Primitive::kLine, 0x000000, std::nullopt, true},
      {"white line", Primitive::kLine, 0xFFFFFF, std::nullopt, false},
      {"white, alpha dropped", Primitive::kLine, 0xFFFFFFFF, std::nullopt, false},
      {"line in the slack past the page", Primitive::kLineJustBelowThePage, 0x000000, std::nullopt,
       false},
      {"grey polygon", Primitive::kSquare, 0x808080, std::nullopt, true},
      {"wipeout white polygon", Primitive::kSquare, 0xFFFFFF, std::nullopt, false},
      {"red dot", Primitive::kDot, 0xFF0000, std::nullopt, true},
      {"black text", Primitive::kText, 0x000000, std::nullopt, true},
      {"white text", Primitive::kText, 0xFFFFFF, std::nullopt, false},
      {"black line inside the window", Primitive::kLine, 0x000000, aroundTheLine, true},
      {"black line outside the window", Primitive::kLine, 0x000000, awayFromTheLine, false},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    BackendFixture f;
    // The window is set before the drawing, because it has to be known when the primitive is
    // judged. Setting it must not mark the sheet, which the check below confirms.
    if (c.window) f.backend.clipToWindow(*c.window);
    EXPECT_FALSE(f.backend.markedSheet());
    drawOne(f.backend, c.primitive, style(1.0f, c.colour));
    EXPECT_EQ(f.backend.markedSheet(), c.marked);
  }
}

TEST(GdiPrinterBackend, TheWindowClipsTheDeviceToItsCoveringPixels) {
  BackendFixture f;
  f.backend.clipToWindow(Aabb2{1.0, 2.0, 3.05, 4.05});
  ASSERT_EQ(f.device.calls.size(), 1u);
  EXPECT_EQ(f.device.calls[0].kind, "clip");
  // The same outward rounding as coveringDeviceRect gives for this window.
  EXPECT_EQ(f.device.calls[0].rect, (DeviceRect{146, 6639, 167, 6660}));

  RecordingPrinterDevice untouched;
  GdiPrinterBackend dryRun(true, &untouched, fixturePlacement(), fixtureMetrics());
  dryRun.clipToWindow(Aabb2{1.0, 2.0, 3.05, 4.05});
  // A black line inside the window would mark the sheet in a real pass; a dry run records no mark.
  dryRun.drawLine({1.0, 2.0}, {3.0, 4.0}, style(1.0f, 0x000000));
  EXPECT_TRUE(untouched.calls.empty());
  EXPECT_FALSE(dryRun.markedSheet());
}

}  // namespace
}  // namespace kv::ui
