// The canvas overlays: the marks asked of the canvas where the picture alone hardly tells (labels,
// dash ends, tick lengths, the caret's place), and pixels on a black target for colours, shapes
// and what hides what.
#include <gtest/gtest.h>

#include <cmath>
#include <numbers>
#include <string>
#include <variant>
#include <vector>

#include "render/chrome/theme_colors.h"
#include "render/screen/scene/overlay_marks.h"
#include "tests/render/screen/scene/scene_fixture.h"

namespace kv::ui {
namespace {

using platform::CanvasPoint;
using platform::CanvasRect;
using testing::SceneFixture;

// Checks the overlays in two ways: marks() turns the overlay state into a list of marks without
// drawing, for exact positions, labels and widths, while paint() draws that state on the canvas
// for colours and coverage. Each test fills in the fixture's overlay and may change it between
// checks, since marks() works from its current content on every call. The target starts as opaque
// black and keeps what was painted, so tests that paint different states clear it in between. Many
// checks index the marks and so also fix their order.
constexpr std::uint32_t kBlackTarget = 0x000000;

// 0xRRGGBB of a colour at an opacity over black, rounded as the canvas rounds.
std::uint32_t overBlack(std::uint32_t rgb, double alpha) {
  // Over black the background adds nothing, so each channel is simply scaled: 0x666666 at 0.95
  // gives 102 * 0.95 = 96.9, rounded to 97, hence 0x616161.
  std::uint32_t out = 0;
  for (const int shift : {16, 8, 0}) {
    const auto channel = static_cast<std::uint32_t>(std::lround((rgb >> shift & 0xFF) * alpha));
    out |= channel << shift;
  }
  return out;
}

// Each channel within a few steps.
bool near(std::uint32_t a, std::uint32_t b, int tolerance = 3) {
  // The channels are compared as signed numbers, because an unsigned difference would wrap to a
  // huge value whenever b is the larger.
  for (const int shift : {16, 8, 0}) {
    if (std::abs(static_cast<int>(a >> shift & 0xFF) - static_cast<int>(b >> shift & 0xFF)) >
        tolerance)
      return false;
  }
  return true;
}

// Leaves the opacity out, so tests that care about it check the alpha separately.
std::uint32_t rgbOf(platform::CanvasColor c) {
  return static_cast<std::uint32_t>(std::lround(c.red * 255)) << 16 |
         static_cast<std::uint32_t>(std::lround(c.green * 255)) << 8 |
         static_cast<std::uint32_t>(std::lround(c.blue * 255));
}

// Copies the marks of one alternative and keeps their order, which the tests rely on when they
// pick a mark by index.
template <typename Mark>
std::vector<Mark> marksOfKind(const std::vector<OverlayMark>& marks) {
  std::vector<Mark> out;
  for (const OverlayMark& mark : marks)
    if (const Mark* m = std::get_if<Mark>(&mark)) out.push_back(*m);
  return out;
}

std::vector<std::string> labelsOf(const std::vector<OverlayMark>& marks) {
  std::vector<std::string> texts;
  for (const OverlayLabel& label : marksOfKind<OverlayLabel>(marks))
    texts.push_back(label.text);
  return texts;
}

void expectPoint(CanvasPoint actual, CanvasPoint expected, float tolerance = 1e-3f) {
  EXPECT_NEAR(actual.x, expected.x, tolerance);
  EXPECT_NEAR(actual.y, expected.y, tolerance);
}

class CanvasOverlaysTest : public SceneFixture {
 protected:
  void SetUp() override {
    SceneFixture::SetUp();
    renderer.target()->clear({0, 0, 0, 1});
  }

  std::vector<OverlayMark> marks() {
    return canvasOverlayMarks(overlay, layout.canvas,
                              {textColor(), textMutedColor(), accentColor()}, renderer.textLayouts);
  }

  // The flush completes the drawing before any pixel is read back.
  void paint() {
    renderer.drawCanvasOverlays(layout, overlay);
    renderer.target()->flush();
  }
};

TEST_F(CanvasOverlaysTest, TheSnapMarkerNamesItsKindAndAnyOtherKindReadsOsnap) {
  overlay.snapMarker = true;
  overlay.snapPoint = {50, 50};
  // Kinds 0 to 5 have names of their own; 6 is the first value without one and 255 the largest the
  // type holds.
  const std::pair<std::uint8_t, const char*> cases[] = {{0, "END"},   {1, "MID"},    {2, "INT"},
                                                        {3, "CEN"},   {4, "PERP"},   {5, "TAN"},
                                                        {6, "OSNAP"}, {255, "OSNAP"}};
  for (const auto& [kind, label] : cases) {
    SCOPED_TRACE(static_cast<int>(kind));
    overlay.snapKind = kind;
    const std::vector<OverlayMark> drawn = marks();
    EXPECT_EQ(labelsOf(drawn), std::vector<std::string>{label});
    const OverlayLabel text = marksOfKind<OverlayLabel>(drawn).front();
    // For the snap point (50, 50) the label box starts 9 to the right and 12 above, and its size
    // does not depend on the length of the text.
    EXPECT_EQ(text.rect, (CanvasRect{59, 38, 130, 59}));
    EXPECT_EQ(rgbOf(text.colour), 0xF7E49Au);
  }
}

TEST_F(CanvasOverlaysTest, NoGridSnapDiamondBesideAnObjectSnapMarker) {
  overlay.gridSnapMarker = true;
  overlay.gridSnapPoint = {150, 60};
  paint();
  // The diamond's left corner and the line from it up to the top one.
  EXPECT_TRUE(near(rgb(146, 59), 0x77B89C, 60));
  EXPECT_GT(pixelsOtherThan(kBlackTarget, 140, 50, 160, 70), 10);

  // Clearing is what makes the next count meaningful, as the diamond from the first paint would
  // otherwise still be there.
  renderer.target()->clear({0, 0, 0, 1});
  overlay.snapMarker = true;
  overlay.snapPoint = {50, 60};
  paint();
  // The grid marker is still switched on; only the object snap marker, 100 pixels away, keeps it
  // from being drawn.
  EXPECT_EQ(pixelsOtherThan(kBlackTarget, 140, 50, 160, 70), 0);
  EXPECT_EQ(rgb(44, 60), 0xF2D46Bu) << "the snap square's left edge";
}

TEST_F(CanvasOverlaysTest, PreviewSegmentsHideTheRubberBand) {
  // The half-pixel y runs the line through the middle of pixel row 100, so that row is covered
  // fully and can be compared with the blended colour.
  overlay.rubberBand = true;
  overlay.rubberBandFrom = {20, 100.5f};
  overlay.rubberBandTo = {180, 100.5f};
  paint();
  EXPECT_TRUE(near(rgb(100, 100), overBlack(0x666666, 0.95)));
  EXPECT_TRUE(near(rgb(19, 101), overBlack(0x666666, 0.95))) << "the dot before the start";

  renderer.target()->clear({0, 0, 0, 1});
  // The rubber band stays enabled. The segment lies 80 pixels higher, so the rows around 100 show
  // whether the band was still drawn.
  overlay.previewSegments = {{{20, 20.5f}, {180, 20.5f}}};
  paint();
  EXPECT_EQ(pixelsOtherThan(kBlackTarget, 0, 90, 200, 110), 0);
  EXPECT_TRUE(near(rgb(100, 20), overBlack(0x666666, 0.95)));
}

TEST_F(CanvasOverlaysTest, AClipBoundaryNeedsThreePointsAndThenIsAFilledTriangleWithSquares) {
  overlay.clipBoundaries = {{{{20, 20}, {120, 20}}, false, false}};
  paint();
  EXPECT_EQ(pixelsOtherThan(kBlackTarget), 0) << "two points draw nothing";

  overlay.clipBoundaries = {{{{20, 20}, {120, 20}, {20, 100}}, false, false}};
  paint();
  // The legs from (20, 20) are 100 and 80 long, and 20/100 + 20/80 = 0.45 is under 1, so (40, 40)
  // is inside. The fill's channels come to 255 * 0.085 = 21.7, rounded to 22.
  EXPECT_TRUE(near(rgb(40, 40), overBlack(0x00FFFF, 0.085), 2)) << "inside the triangle";
  // Here 90/100 + 70/80 = 1.775, well past the slanted side.
  EXPECT_EQ(rgb(110, 90), kBlackTarget) << "outside it";
  // Squares of half-size 3 in the outline colour at every vertex, reaching out of the triangle
  // where no outline runs.
  for (const auto& [x, y] : {std::pair{17, 22}, {121, 22}, {17, 98}}) {
    SCOPED_TRACE(x + y);
    EXPECT_TRUE(near(rgb(x, y), overBlack(0x00FFFF, 0.96)));
  }
  EXPECT_EQ(labelsOf(marks()), std::vector<std::string>{});
  // Only the flag changes between the two label checks, so the label cannot come from the
  // boundary's points.
  overlay.clipBoundaries.front().inverseLabel = true;
  EXPECT_EQ(labelsOf(marks()), std::vector<std::string>{"XCLIP INV"});
}

TEST_F(CanvasOverlaysTest, CrossingSelectionIsWarmAndWindowSelectionGreenAtOneWidth) {
  struct Case {
    bool crossing;
    std::uint32_t fill;
    std::uint32_t outline;
  };
  const Case cases[] = {{true, 0xB46A4A, 0xD98A62}, {false, 0x77B89C, 0x8BC5AA}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.crossing);
    renderer.target()->clear({0, 0, 0, 1});
    overlay.selectionWindow = true;
    overlay.selectionCrossing = c.crossing;
    // Edges on half pixels centre the outline on a pixel row, so row 20 carries the outline colour
    // and row 50 only the fill.
    overlay.selectionRect = {20.5f, 20.5f, 150.5f, 90.5f};
    paint();
    EXPECT_TRUE(near(rgb(80, 50), overBlack(c.fill, 0.12), 2));
    EXPECT_TRUE(near(rgb(80, 20), overBlack(c.outline, 0.9)));
    EXPECT_EQ(rgb(80, 10), kBlackTarget);
    const std::vector<OverlayRect> rects = marksOfKind<OverlayRect>(marks());
    ASSERT_EQ(rects.size(), 2u);
    // The fill comes first and the outline second, so index 1 holds the stroke width shared by
    // both kinds of selection.
    EXPECT_EQ(rects[1].strokeWidth, 1.25f);
  }
}

TEST_F(CanvasOverlaysTest, APrintFrameSmallerThanItsTabCutsTheTab) {
  overlay.printFrame = true;
  // Left, top, right, bottom: the frame is only 90 wide and 10 high.
  overlay.printRect = {10, 10, 100, 20};
  std::vector<OverlayRect> rects = marksOfKind<OverlayRect>(marks());
  // Fill, outline, tab fill and outline, then four handles of two rectangles each.
  ASSERT_EQ(rects.size(), 12u);
  // The tab starts 6 right of and 4 below the frame's corner. Its full size is 146 x 20, as the
  // larger frame further down shows, so here it is cut at the frame's right edge 100 and bottom
  // edge 20.
  EXPECT_EQ(rects[2].rect, (CanvasRect{16, 14, 100, 20}));
  EXPECT_EQ(rects[3].rect, rects[2].rect);
  const OverlayLabel title = marksOfKind<OverlayLabel>(marks()).front();
  EXPECT_EQ(title.text, "PRINT BOX");
  // The title is inset by 6 on the left and right of the cut tab: 16 + 6 = 22 and 100 - 6 = 94.
  EXPECT_EQ(title.rect, (CanvasRect{22, 14, 94, 20}));

  overlay.printRect = {10, 10, 200, 110};
  rects = marksOfKind<OverlayRect>(marks());
  EXPECT_EQ(rects[2].rect, (CanvasRect{16, 14, 162, 34}));

  // Too narrow for any of the tab: no tab and no title, the frame and handles stay.
  overlay.printRect = {10, 10, 14, 110};
  // The tab would begin at x = 16, past the frame's right edge at 14, so its fill and outline drop
  // out of the twelve rectangles.
  EXPECT_EQ(marksOfKind<OverlayRect>(marks()).size(), 10u);
  EXPECT_EQ(labelsOf(marks()), std::vector<std::string>{});

  overlay.printRect = {10.5f, 10.5f, 100.5f, 20.5f};
  paint();
  EXPECT_NE(rgb(60, 16), kBlackTarget) << "the tab inside the frame";
  EXPECT_EQ(pixelsOtherThan(kBlackTarget, 105, 0, 200, 120), 0)
      << "nothing past the frame's handles";
}

TEST_F(CanvasOverlaysTest, APrintFrameFarLargerThanThePaneFillsItEvenly) {
  overlay.printFrame = true;
  // These coordinates exceed the range of a 32-bit integer, so the frame must be cut to the pane
  // before any of it is turned into whole pixels.
  overlay.printRect = {-4e9f, -4e9f, 4e9f, 4e9f};
  paint();
  const std::uint32_t fill = rgb(100, 60);
  EXPECT_TRUE(near(fill, overBlack(0xF2A39B, 0.055), 1));
  // Outline, tab and handles all lie far outside the pane, so each pixel must equal the one
  // sampled at the centre.
  EXPECT_EQ(pixelsOtherThan(fill), 0);
}

TEST_F(CanvasOverlaysTest, DashedFramesCutTheirLastDashAtTheCorner) {
  overlay.extentsFrame = true;
  // Dashes are 9 long with gaps of 6, so they start every 15 pixels: at 10, 25 and 40 along x, and
  // at 10 and 25 along y.
  overlay.extentsRect = {10, 10, 45, 30};
  const std::vector<OverlayLine> lines = marksOfKind<OverlayLine>(marks());
  // Along x three dashes on the top and bottom edges, the last cut from 49 to 45; along y two
  // on the left and right edges, the last cut from 34 to 30.
  ASSERT_EQ(lines.size(), 10u);
  const float xDashes[3][2] = {{10, 19}, {25, 34}, {40, 45}};
  for (int i = 0; i < 3; ++i) {
    SCOPED_TRACE(i);
    // Lines come in pairs, the top edge at even and the bottom edge at odd indices; the left and
    // right pairs follow from index 6.
    expectPoint(lines[2 * i].from, {xDashes[i][0], 10});
    expectPoint(lines[2 * i].to, {xDashes[i][1], 10});
    expectPoint(lines[2 * i + 1].to, {xDashes[i][1], 30});
  }
  // The second dash of the left edge, which would run from 25 to 34 but ends at the corner.
  expectPoint(lines[8].from, {10, 25});
  expectPoint(lines[8].to, {10, 30});
  expectPoint(lines[9].to, {45, 30});
  EXPECT_EQ(rgbOf(lines[0].colour), 0x8BC5AAu);
  EXPECT_EQ(lines[0].colour.alpha, 0.92f);
  EXPECT_EQ(lines[0].width, 1.3f);

  // The print preview's outline takes the same dashes.
  overlay.extentsFrame = false;
  overlay.printFrame = true;
  overlay.printPreview = true;
  overlay.printRect = overlay.extentsRect;
  // The preview reuses the same rectangle, so the count has to match the extents frame exactly.
  EXPECT_EQ(marksOfKind<OverlayLine>(marks()).size(), 10u);
  EXPECT_EQ(labelsOf(marks()), std::vector<std::string>{"PRINT PREVIEW"});
}

TEST_F(CanvasOverlaysTest, AFrameFarLargerThanThePaneDrawsOnlyTheDashesOverIt) {
  overlay.extentsFrame = true;
  // At 1e12 neighbouring float values lie 65536 apart, so dashes of 9 pixels cannot be stepped
  // from the frame's corner in float, and over a hundred billion of them would be needed to cover
  // the edge.
  overlay.extentsRect = {-1e12f, -1e12f, 1e12f, 50};
  const std::vector<OverlayLine> lines = marksOfKind<OverlayLine>(marks());
  // Only the bottom edge crosses the pane: 200 pixels of it take 14 or 15 dashes.
  EXPECT_GE(lines.size(), 13u);
  EXPECT_LE(lines.size(), 15u);
  for (const OverlayLine& line : lines) {
    EXPECT_EQ(line.from.y, 50.0f);
    // A dash may be cut shorter at an end but never exceeds 9; the small extra allows for float
    // rounding.
    EXPECT_LE(line.to.x - line.from.x, 9.0f + 1e-3f);
  }
  // With a right edge that is not a number there is no length to divide into dashes, and the
  // result must be an empty list.
  overlay.extentsRect = {0, 0, std::nanf(""), 50};
  EXPECT_TRUE(marksOfKind<OverlayLine>(marks()).empty());
}

TEST_F(CanvasOverlaysTest, TheCompassLabelsItsAngleAndTicksEveryFortyFiveDegreesLonger) {
  overlay.angleCompass = true;
  overlay.compassCentre = {100, 60};
  overlay.compassBaseTip = {142, 60};
  overlay.compassCurrentTip = {130, 30};
  // The label shows this value as given; it is not worked out from the two tips.
  overlay.compassAngleDegrees = 45.0;
  const std::vector<OverlayMark> drawn = marks();
  EXPECT_EQ(labelsOf(drawn), std::vector<std::string>{"45.0 deg"});
  EXPECT_EQ(marksOfKind<OverlayLabel>(drawn).front().rect, (CanvasRect{148, 48, 220, 72}));
  const std::vector<OverlayLine> lines = marksOfKind<OverlayLine>(drawn);
  // One tick every 15 degrees gives 24 lines, and two more follow them, so the ticks can be
  // addressed by index.
  ASSERT_EQ(lines.size(), 24u + 2u);
  for (int tick = 0; tick < 24; ++tick) {
    SCOPED_TRACE(tick * 15);
    const OverlayLine& line = lines[tick];
    // True for every third tick, eight in all. Those start at radius 35 instead of 38, while all
    // end at 42.
    const bool longTick = tick * 15 % 45 == 0;
    const float inner = std::hypot(line.from.x - 100, line.from.y - 60);
    EXPECT_NEAR(inner, longTick ? 35.0f : 38.0f, 1e-3f);
    EXPECT_NEAR(std::hypot(line.to.x - 100, line.to.y - 60), 42.0f, 1e-3f);
    EXPECT_EQ(line.width, longTick ? 1.2f : 0.8f);
  }
  // 90 degrees points up the screen.
  expectPoint(lines[6].to, {100, 18});
  overlay.compassAngleDegrees = 12.345;
  // One decimal is kept, so 12.345 reads 12.3.
  EXPECT_EQ(labelsOf(marks()), std::vector<std::string>{"12.3 deg"});
}

TEST_F(CanvasOverlaysTest, GuidesTakeTheDraggedOnesColourAndWidth) {
  // The last field of a guide marks it as the one being dragged, so the first line is the idle
  // case and the second the dragged one.
  overlay.guideLines = {{{0, 10}, {200, 10}, false}, {{50, 0}, {50, 120}, true}};
  const std::vector<OverlayLine> lines = marksOfKind<OverlayLine>(marks());
  ASSERT_EQ(lines.size(), 2u);
  EXPECT_EQ(rgbOf(lines[0].colour), 0x55A7FFu);
  EXPECT_EQ(lines[0].width, 1.15f);
  EXPECT_EQ(rgbOf(lines[1].colour), 0x75B9FFu);
  EXPECT_EQ(lines[1].colour.alpha, 0.98f);
  EXPECT_EQ(lines[1].width, 1.65f);
}

// Adds a text preview to the overlay fixture: "AB", 32 pixels high at (40, 80), with a visible
// caret. Derived tests change only what they examine.
class TextPreviewTest : public CanvasOverlaysTest {
 protected:
  void SetUp() override {
    CanvasOverlaysTest::SetUp();
    overlay.textPreview = true;
    overlay.caretVisible = true;
    overlay.textAnchor = {40, 80};
    overlay.textHeightPixels = 32;
    overlay.previewText = "AB";
  }

  // The layout's width of a text at the nominal size, as drawCadText lays it out.
  double layoutWidth(const std::string& text) {
    // The arguments have to match those the drawing uses, or the width measured here would belong
    // to a different layout. A missing layout gives -1, which no real text can have.
    const auto layout = renderer.textLayouts.acquire(prepareDisplayText(text, false), false, 0.0f,
                                                     0.0f, platform::LineAlignment::Left, false);
    return layout ? layout->logicalBox().width : -1.0;
  }

  // Relies on the caret being the last line among the marks. With no line at all it records a
  // failure and returns a default line, so that back() is not called on an empty list.
  OverlayLine caret() {
    const std::vector<OverlayLine> lines = marksOfKind<OverlayLine>(marks());
    EXPECT_FALSE(lines.empty());
    return lines.empty() ? OverlayLine{} : lines.back();
  }
};

TEST_F(TextPreviewTest, ACaretIndexBeyondTheTextSitsAfterItsLastCharacter) {
  // The layout is measured at the nominal height, so its width is scaled by 32 / kTextLayoutHeight
  // to get pixels, then added to the anchor's x.
  const float endX = 40.0f + static_cast<float>(32.0 / kTextLayoutHeight * layoutWidth("AB"));
  // Also catches a failed layout, whose width of -1 would put the end left of the anchor.
  ASSERT_GT(endX, 50.0f);
  struct Case {
    std::uint32_t index;
    float x;
  };
  // Index 2 is the regular place after "AB"; 3 and 1000 are past the end and must be held to the
  // same x.
  const Case cases[] = {{0, 40.0f}, {2, endX}, {3, endX}, {1000, endX}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.index);
    overlay.caretIndex = c.index;
    const OverlayLine line = caret();
    // The caret is as high as the text: it runs from 80 - 32 = 48 down to the baseline at 80.
    expectPoint(line.from, {c.x, 48});
    expectPoint(line.to, {c.x, 80});
    EXPECT_EQ(line.width, 1.35f);
  }
  overlay.caretIndex = 1;
  EXPECT_GT(caret().from.x, 40.0f);
  EXPECT_LT(caret().from.x, endX);

  // No text: the caret stands on the insertion point.
  overlay.previewText.clear();
  overlay.caretIndex = 5;
  expectPoint(caret().from, {40, 48});
}

TEST_F(TextPreviewTest, TheHeightIsClampedAndTheTextDrawnInTheMutedColour) {
  // Heights are held between 8 and 240 pixels, so 2 is raised to 8 and the 1000 tried later is
  // lowered to 240.
  overlay.textHeightPixels = 2;
  overlay.caretVisible = false;
  const std::vector<OverlayCadText> texts = marksOfKind<OverlayCadText>(marks());
  ASSERT_EQ(texts.size(), 1u);
  EXPECT_EQ(texts[0].height, 8.0f);
  EXPECT_EQ(texts[0].text, "AB");
  EXPECT_EQ(rgbOf(texts[0].colour), rgbOf(textMutedColor()));
  overlay.textHeightPixels = 1000;
  EXPECT_EQ(marksOfKind<OverlayCadText>(marks()).front().height, 240.0f);
  // No box edge without a paragraph box; the insertion point's dot comes last.
  EXPECT_TRUE(marksOfKind<OverlayLine>(marks()).empty());
  EXPECT_TRUE(std::holds_alternative<OverlayCircle>(marks().back()));
}

TEST_F(TextPreviewTest, TextTurnedThirtyDegreesTurnsItsBoxEdgeAndCaretByMinusThirtyOnScreen) {
  overlay.textMultiline = true;
  overlay.boxWidthPixels = 100;
  overlay.caretIndex = 0;
  overlay.textRotationRadians = std::numbers::pi / 6;
  const std::vector<OverlayMark> drawn = marks();
  const std::vector<OverlayCadText> texts = marksOfKind<OverlayCadText>(drawn);
  ASSERT_EQ(texts.size(), 1u);
  // The drawing's angles run counter-clockwise with y upwards, while the canvas has y downwards,
  // so the sign flips.
  EXPECT_NEAR(texts[0].rotationDegrees, -30.0f, 1e-4f);
  // The wrap width is given in multiples of the text height: 100 pixels at 32 per line height make
  // 3.125.
  EXPECT_NEAR(texts[0].wrapWidth, 100.0f / 32.0f, 1e-5f);
  const std::vector<OverlayLine> lines = marksOfKind<OverlayLine>(drawn);
  ASSERT_EQ(lines.size(), 2u);
  // A point (dx, dy) from the insertion point turns to (dx cos 30 + dy sin 30,
  // -dx sin 30 + dy cos 30): counter-clockwise on the screen, as the drawing turns it.
  const double c = std::cos(std::numbers::pi / 6);
  // Worked example for the helper below: (100, 0) turns to (40 + 86.6, 80 - 50) = (126.6, 30), so
  // the end of the box's top edge moves up the screen.
  const double s = std::sin(std::numbers::pi / 6);
  const auto turned = [&](double dx, double dy) {
    return CanvasPoint{static_cast<float>(40 + dx * c + dy * s),
                       static_cast<float>(80 - dx * s + dy * c)};
  };
  // The MTEXT hangs from its insertion point: its box edge and caret run down from it.
  expectPoint(lines[0].from, turned(100, 0));
  // The box edge is 2.2 text heights long, 70.4 pixels before turning.
  expectPoint(lines[0].to, turned(100, 2.2 * 32));
  EXPECT_EQ(lines[0].width, 0.8f);
  EXPECT_EQ(lines[0].colour.alpha, 0.24f);
  expectPoint(lines[1].from, turned(0, 0));
  // Turning (0, 32) gives (40 + 16, 80 + 27.7) = (56, 107.7), so the caret leans with the text
  // instead of staying upright.
  expectPoint(lines[1].to, turned(0, 32));
}

TEST_F(TextPreviewTest, TurnedTextRisesToTheRightOnScreenLikeItsCaret) {
  overlay.previewText = "________";
  // The caret's pixels would otherwise be counted along with those of the underscores.
  overlay.caretVisible = false;
  overlay.textRotationRadians = std::numbers::pi / 6;
  paint();
  // The underscores run along the baseline: 30 degrees up to the right of the insertion point,
  // none of them below it on that side.
  int above = 0;
  int below = 0;
  // Columns left of 60 are skipped, which leaves out the dot on the insertion point at x = 40; row
  // 80 is the height of that point.
  for (int y = 0; y < testing::kSceneHeight; ++y) {
    for (int x = 60; x < testing::kSceneWidth; ++x) {
      if (rgb(x, y) == kBlackTarget) continue;
      (y < 80 ? above : below) += 1;
    }
  }
  EXPECT_GT(above, 100);
  // Text turned the wrong way would fall to the right, and its pixels would be counted here.
  EXPECT_EQ(below, 0);
}

TEST_F(CanvasOverlaysTest, TheGumballLabelsItsStepAndLightsOnlyTheHoveredHandle) {
  overlay.gumball = true;
  overlay.gumballCentre = {60.5f, 60.5f};
  overlay.gumballXTip = {140.5f, 60.5f};
  overlay.gumballYTip = {60.5f, 10.5f};
  overlay.gumballStepMm = 250;
  // Judging by the colours checked below, 1 lights the X axis, 2 the Y axis and 3 the centre
  // handle.
  overlay.gumballHot = 3;
  EXPECT_EQ(labelsOf(marks()), (std::vector<std::string>{"X", "Y", "250 mm"}));
  paint();
  // The handle's fill off both axes.
  EXPECT_EQ(rgb(57, 64), 0xF2D46Bu) << "the hovered centre";
  EXPECT_EQ(rgb(100, 60), 0xE68B5Bu) << "the X axis idle";
  EXPECT_EQ(rgb(60, 35), rgbOf(accentColor())) << "the Y axis idle in the accent";

  struct Case {
    std::uint32_t hot;
    std::uint32_t x;
    std::uint32_t y;
  };
  // Each case lights one axis and expects the other to keep its idle colour, so a highlight that
  // spreads to both would fail.
  const Case cases[] = {{1, 0xFFB36B, rgbOf(accentColor())}, {2, 0xE68B5B, 0x9EE0BE}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.hot);
    overlay.gumballHot = c.hot;
    renderer.target()->clear({0, 0, 0, 1});
    paint();
    EXPECT_EQ(rgb(100, 60), c.x);
    EXPECT_EQ(rgb(60, 35), c.y);
    // The idle centre is slightly transparent: its red channel is 246 * 0.92 = 226.3, rounded to
    // 226, with one step of tolerance.
    EXPECT_TRUE(near(rgb(57, 64), overBlack(0xF6F3EB, 0.92), 1)) << "the idle centre";
  }
  // A negative step keeps its sign in the label, which comes after the X and Y labels in the list.
  overlay.gumballStepMm = -5;
  EXPECT_EQ(labelsOf(marks()).back(), "-5 mm");
}

}  // namespace
}  // namespace kv::ui
