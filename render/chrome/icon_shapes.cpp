/*
 * Holds the icon artwork as compile-time tables and hands out views into them by number. Each icon
 * has a stroke list, a circle list or both, named after its id, and kIcons ties them together with
 * their lengths in id order. iconShape is the one way in from outside: it checks the id and
 * returns pointers and counts, so nothing is allocated or built at run time. Circles are separate
 * from strokes, so an icon that mixes them relies on coordinates in both lists agreeing.
 */
#include "render/chrome/icon_shapes.h"

#include <array>

namespace kv::ui {
namespace {

// One stroke list and circle list per id. Lines, rectangles, circles, MOVE, GRID and the two
// concentric circles have fixed coordinates; the other shapes draw their subject with a margin
// of about 0.1.
// clang-format off
// 0: arrow pointer
constexpr IconSegment kSegments0[] = {{0.22f, 0.1f, 0.22f, 0.82f}, {0.22f, 0.82f, 0.42f, 0.64f}, {0.42f, 0.64f, 0.74f, 0.6f}, {0.74f, 0.6f, 0.22f, 0.1f}};
// 1: LINE
constexpr IconSegment kSegments1[] = {{0.12f, 0.82f, 0.88f, 0.18f}};
// 2: POLYLINE
constexpr IconSegment kSegments2[] = {{0.12f, 0.8f, 0.35f, 0.3f}, {0.35f, 0.3f, 0.65f, 0.68f}, {0.65f, 0.68f, 0.88f, 0.2f}};
// 3: RECTANGLE
constexpr IconSegment kSegments3[] = {{0.16f, 0.2f, 0.84f, 0.2f}, {0.84f, 0.2f, 0.84f, 0.8f}, {0.84f, 0.8f, 0.16f, 0.8f}, {0.16f, 0.8f, 0.16f, 0.2f}};
// 4: CIRCLE
constexpr IconCircle kCircles4[] = {{0.5f, 0.5f, 0.34f}};
// 5: ARC: eight chords of a half circle
constexpr IconSegment kSegments5[] = {{0.12f, 0.7f, 0.149f, 0.555f}, {0.149f, 0.555f, 0.231f, 0.431f}, {0.231f, 0.431f, 0.355f, 0.349f}, {0.355f, 0.349f, 0.5f, 0.32f}, {0.5f, 0.32f, 0.645f, 0.349f}, {0.645f, 0.349f, 0.769f, 0.431f}, {0.769f, 0.431f, 0.851f, 0.555f}, {0.851f, 0.555f, 0.88f, 0.7f}};
// 6: CURVE
constexpr IconSegment kSegments6[] = {{0.1f, 0.7f, 0.35f, 0.3f}, {0.35f, 0.3f, 0.65f, 0.7f}, {0.65f, 0.7f, 0.9f, 0.3f}};
// 7: MOVE
constexpr IconSegment kSegments7[] = {{0.5f, 0.08f, 0.5f, 0.92f}, {0.08f, 0.5f, 0.92f, 0.5f}, {0.5f, 0.08f, 0.42f, 0.19f}, {0.5f, 0.08f, 0.58f, 0.19f}};
// 8: ROTATE: turned square about its pivot
constexpr IconSegment kSegments8[] = {{0.5f, 0.2f, 0.8f, 0.5f}, {0.8f, 0.5f, 0.5f, 0.8f}, {0.5f, 0.8f, 0.2f, 0.5f}, {0.2f, 0.5f, 0.5f, 0.2f}, {0.8f, 0.2f, 0.68f, 0.16f}, {0.8f, 0.2f, 0.76f, 0.32f}};
// The pivot sits at the centre of the turned square, whose four corners are each 0.3 away. The
// last two strokes of the list above meet at (0.8, 0.2), outside the square, and form a separate
// arrowhead.
constexpr IconCircle kCircles8[] = {{0.5f, 0.5f, 0.06f}};
// 9: SCALE
constexpr IconSegment kSegments9[] = {{0.12f, 0.55f, 0.45f, 0.55f}, {0.45f, 0.55f, 0.45f, 0.88f}, {0.45f, 0.88f, 0.12f, 0.88f}, {0.12f, 0.88f, 0.12f, 0.55f}, {0.45f, 0.55f, 0.86f, 0.14f}, {0.86f, 0.14f, 0.62f, 0.14f}};
// 10: MIRROR
constexpr IconSegment kSegments10[] = {{0.5f, 0.08f, 0.5f, 0.92f}, {0.4f, 0.25f, 0.12f, 0.75f}, {0.12f, 0.75f, 0.4f, 0.75f}, {0.6f, 0.25f, 0.88f, 0.75f}, {0.88f, 0.75f, 0.6f, 0.75f}};
// 11: TRIM
constexpr IconSegment kSegments11[] = {{0.1f, 0.5f, 0.9f, 0.5f}, {0.5f, 0.1f, 0.5f, 0.4f}, {0.5f, 0.6f, 0.5f, 0.9f}};
// 12: OFFSET
constexpr IconSegment kSegments12[] = {{0.12f, 0.62f, 0.62f, 0.12f}, {0.38f, 0.88f, 0.88f, 0.38f}};
// 13: FILLET
constexpr IconSegment kSegments13[] = {{0.2f, 0.9f, 0.2f, 0.45f}, {0.2f, 0.45f, 0.45f, 0.2f}, {0.45f, 0.2f, 0.9f, 0.2f}};
// 14: CHAMFER
constexpr IconSegment kSegments14[] = {{0.2f, 0.9f, 0.2f, 0.5f}, {0.2f, 0.5f, 0.5f, 0.2f}, {0.5f, 0.2f, 0.9f, 0.2f}, {0.3f, 0.3f, 0.42f, 0.42f}};
// 15: STRETCH
constexpr IconSegment kSegments15[] = {{0.55f, 0.3f, 0.15f, 0.3f}, {0.15f, 0.3f, 0.15f, 0.7f}, {0.15f, 0.7f, 0.55f, 0.7f}, {0.55f, 0.5f, 0.9f, 0.5f}, {0.9f, 0.5f, 0.78f, 0.4f}};
// 16: ARRAY: four crosses
constexpr IconSegment kSegments16[] = {{0.18f, 0.3f, 0.42f, 0.3f}, {0.3f, 0.18f, 0.3f, 0.42f}, {0.58f, 0.3f, 0.82f, 0.3f}, {0.7f, 0.18f, 0.7f, 0.42f}, {0.18f, 0.7f, 0.42f, 0.7f}, {0.3f, 0.58f, 0.3f, 0.82f}, {0.58f, 0.7f, 0.82f, 0.7f}, {0.7f, 0.58f, 0.7f, 0.82f}};
// 17: PLANARSRF
constexpr IconSegment kSegments17[] = {{0.25f, 0.25f, 0.9f, 0.25f}, {0.9f, 0.25f, 0.75f, 0.75f}, {0.75f, 0.75f, 0.1f, 0.75f}, {0.1f, 0.75f, 0.25f, 0.25f}};
// 18: HATCH
constexpr IconSegment kSegments18[] = {{0.15f, 0.15f, 0.85f, 0.15f}, {0.85f, 0.15f, 0.85f, 0.85f}, {0.85f, 0.85f, 0.15f, 0.85f}, {0.15f, 0.85f, 0.15f, 0.15f}, {0.15f, 0.5f, 0.5f, 0.15f}, {0.15f, 0.85f, 0.85f, 0.15f}, {0.5f, 0.85f, 0.85f, 0.5f}};
// 19: PLANE
constexpr IconSegment kSegments19[] = {{0.6f, 0.7f, 0.1f, 0.7f}, {0.1f, 0.7f, 0.4f, 0.3f}, {0.4f, 0.3f, 0.9f, 0.3f}};
// 20: DIM
constexpr IconSegment kSegments20[] = {{0.15f, 0.5f, 0.85f, 0.5f}, {0.15f, 0.3f, 0.15f, 0.8f}, {0.85f, 0.3f, 0.85f, 0.8f}, {0.15f, 0.5f, 0.27f, 0.42f}, {0.15f, 0.5f, 0.27f, 0.58f}, {0.85f, 0.5f, 0.73f, 0.42f}, {0.85f, 0.5f, 0.73f, 0.58f}};
// 21: AREA: pentagon
constexpr IconSegment kSegments21[] = {{0.5f, 0.14f, 0.861f, 0.403f}, {0.861f, 0.403f, 0.723f, 0.827f}, {0.723f, 0.827f, 0.277f, 0.827f}, {0.277f, 0.827f, 0.139f, 0.403f}, {0.139f, 0.403f, 0.5f, 0.14f}};
// 22: LAYER: stacked sheets
constexpr IconSegment kSegments22[] = {{0.12f, 0.3f, 0.5f, 0.44f}, {0.5f, 0.44f, 0.88f, 0.3f}, {0.12f, 0.5f, 0.5f, 0.64f}, {0.5f, 0.64f, 0.88f, 0.5f}, {0.12f, 0.7f, 0.5f, 0.84f}, {0.5f, 0.84f, 0.88f, 0.7f}};
// 23: CTB table
constexpr IconSegment kSegments23[] = {{0.15f, 0.2f, 0.85f, 0.2f}, {0.85f, 0.2f, 0.85f, 0.8f}, {0.85f, 0.8f, 0.15f, 0.8f}, {0.15f, 0.8f, 0.15f, 0.2f}, {0.15f, 0.4f, 0.85f, 0.4f}};
// 24: fallback diamond
constexpr IconSegment kSegments24[] = {{0.5f, 0.15f, 0.85f, 0.5f}, {0.85f, 0.5f, 0.5f, 0.85f}, {0.5f, 0.85f, 0.15f, 0.5f}, {0.15f, 0.5f, 0.5f, 0.15f}};
// 25: two concentric circles
constexpr IconCircle kCircles25[] = {{0.5f, 0.5f, 0.36f}, {0.5f, 0.5f, 0.08f}};
// 26: snowflake
constexpr IconSegment kSegments26[] = {{0.5f, 0.5f, 0.5f, 0.88f}, {0.5f, 0.5f, 0.171f, 0.69f}, {0.5f, 0.5f, 0.171f, 0.31f}, {0.5f, 0.5f, 0.5f, 0.12f}, {0.5f, 0.5f, 0.829f, 0.31f}, {0.5f, 0.5f, 0.829f, 0.69f}};
// 27: sun
constexpr IconSegment kSegments27[] = {{0.76f, 0.5f, 0.9f, 0.5f}, {0.684f, 0.684f, 0.783f, 0.783f}, {0.5f, 0.76f, 0.5f, 0.9f}, {0.316f, 0.684f, 0.217f, 0.783f}, {0.24f, 0.5f, 0.1f, 0.5f}, {0.316f, 0.316f, 0.217f, 0.217f}, {0.5f, 0.24f, 0.5f, 0.1f}, {0.684f, 0.316f, 0.783f, 0.217f}};
// The rays above run from 0.26 to 0.4 from the same centre, which leaves a gap of 0.08 around this
// disc. The diagonal ones use 0.184 and 0.283 per axis, which are those two distances divided by
// the square root of 2.
constexpr IconCircle kCircles27[] = {{0.5f, 0.5f, 0.18f}};
// 28: closed padlock
constexpr IconSegment kSegments28[] = {{0.25f, 0.45f, 0.75f, 0.45f}, {0.75f, 0.45f, 0.75f, 0.88f}, {0.75f, 0.88f, 0.25f, 0.88f}, {0.25f, 0.88f, 0.25f, 0.45f}, {0.5f, 0.6f, 0.5f, 0.72f}};
// The shackle is a whole circle, not an arc. It reaches from y 0.23 down to 0.57, so its lower
// part shows inside the body, whose top edge is at 0.45. The keyhole stroke starts at 0.6, just
// below it; a larger radius would run into that stroke.
constexpr IconCircle kCircles28[] = {{0.5f, 0.4f, 0.17f}};
// 29: open padlock
constexpr IconSegment kSegments29[] = {{0.25f, 0.45f, 0.75f, 0.45f}, {0.75f, 0.45f, 0.75f, 0.88f}, {0.75f, 0.88f, 0.25f, 0.88f}, {0.25f, 0.88f, 0.25f, 0.45f}, {0.5f, 0.6f, 0.5f, 0.72f}, {0.25f, 0.3f, 0.25f, 0.45f}};
// The shackle is moved up and to the left of the closed one. Its leftmost point is (0.25, 0.3),
// exactly where the last stroke above begins, and that stroke carries it down to the body's corner
// at (0.25, 0.45). Moving the circle means moving that stroke too.
constexpr IconCircle kCircles29[] = {{0.42f, 0.3f, 0.17f}};
// 30: circle
constexpr IconCircle kCircles30[] = {{0.5f, 0.5f, 0.34f}};
// 31: printer
constexpr IconSegment kSegments31[] = {{0.12f, 0.4f, 0.88f, 0.4f}, {0.12f, 0.75f, 0.88f, 0.75f}, {0.12f, 0.4f, 0.12f, 0.75f}, {0.88f, 0.4f, 0.88f, 0.75f}, {0.3f, 0.15f, 0.7f, 0.15f}};
// 32: check mark
constexpr IconSegment kSegments32[] = {{0.15f, 0.55f, 0.4f, 0.8f}, {0.4f, 0.8f, 0.88f, 0.22f}};
// 33: SAVE
constexpr IconSegment kSegments33[] = {{0.15f, 0.15f, 0.72f, 0.15f}, {0.72f, 0.15f, 0.85f, 0.28f}, {0.85f, 0.28f, 0.85f, 0.85f}, {0.85f, 0.85f, 0.15f, 0.85f}, {0.15f, 0.85f, 0.15f, 0.15f}, {0.3f, 0.15f, 0.3f, 0.4f}};
// 34: SHARE
constexpr IconSegment kSegments34[] = {{0.32f, 0.45f, 0.68f, 0.25f}, {0.32f, 0.55f, 0.68f, 0.75f}};
// Three nodes joined by the two strokes above. The stroke ends lie 0.076 to 0.086 from the node
// centres, slightly inside the radius of 0.1, so the lines meet the rims without a gap. A smaller
// radius, such as 0.07, would leave the lines hanging free.
constexpr IconCircle kCircles34[] = {{0.25f, 0.5f, 0.1f}, {0.75f, 0.22f, 0.1f}, {0.75f, 0.78f, 0.1f}};
// 35: folder
constexpr IconSegment kSegments35[] = {{0.1f, 0.25f, 0.38f, 0.25f}, {0.38f, 0.25f, 0.46f, 0.35f}, {0.46f, 0.35f, 0.9f, 0.35f}, {0.9f, 0.35f, 0.9f, 0.82f}, {0.9f, 0.82f, 0.1f, 0.82f}, {0.1f, 0.82f, 0.1f, 0.25f}};
// 36: gear
constexpr IconSegment kSegments36[] = {{0.78f, 0.5f, 0.9f, 0.5f}, {0.698f, 0.698f, 0.783f, 0.783f}, {0.5f, 0.78f, 0.5f, 0.9f}, {0.302f, 0.698f, 0.217f, 0.783f}, {0.22f, 0.5f, 0.1f, 0.5f}, {0.302f, 0.302f, 0.217f, 0.217f}, {0.5f, 0.22f, 0.5f, 0.1f}, {0.698f, 0.302f, 0.783f, 0.217f}};
// The teeth above start 0.28 from the centre, exactly on the outer circle, and end at 0.4, so the
// ring and the teeth read as one outline. Change that radius and the inner tooth ends together;
// the sun of id 27 differs by keeping its rays clear of the disc. The second circle is the hole in
// the hub.
constexpr IconCircle kCircles36[] = {{0.5f, 0.5f, 0.28f}, {0.5f, 0.5f, 0.1f}};
// 37: GRID
constexpr IconSegment kSegments37[] = {{0.3f, 0.16f, 0.3f, 0.84f}, {0.7f, 0.16f, 0.7f, 0.84f}, {0.16f, 0.3f, 0.84f, 0.3f}, {0.16f, 0.7f, 0.84f, 0.7f}};
// 38: REFRESH
constexpr IconSegment kSegments38[] = {{0.8f, 0.5f, 0.7f, 0.38f}, {0.8f, 0.5f, 0.9f, 0.38f}, {0.2f, 0.5f, 0.1f, 0.62f}, {0.2f, 0.5f, 0.3f, 0.62f}, {0.5f, 0.12f, 0.5f, 0.24f}};
// The arrow tips above, (0.8, 0.5) and (0.2, 0.5), lie on this circle because its radius is 0.3.
// With y pointing down, the right head points down and the left one up, so both show a clockwise
// turn. The fifth stroke crosses the rim at its top, y 0.2.
constexpr IconCircle kCircles38[] = {{0.5f, 0.5f, 0.3f}};
// 39: bin
constexpr IconSegment kSegments39[] = {{0.15f, 0.25f, 0.85f, 0.25f}, {0.4f, 0.25f, 0.4f, 0.14f}, {0.4f, 0.14f, 0.6f, 0.14f}, {0.6f, 0.14f, 0.6f, 0.25f}, {0.22f, 0.25f, 0.3f, 0.88f}, {0.3f, 0.88f, 0.7f, 0.88f}, {0.7f, 0.88f, 0.78f, 0.25f}};
// 40: JOIN
constexpr IconSegment kSegments40[] = {{0.1f, 0.7f, 0.45f, 0.45f}, {0.55f, 0.45f, 0.9f, 0.7f}, {0.45f, 0.45f, 0.55f, 0.45f}, {0.5f, 0.2f, 0.5f, 0.38f}};
// 41: import: arrow down into a tray
constexpr IconSegment kSegments41[] = {{0.5f, 0.1f, 0.5f, 0.65f}, {0.5f, 0.65f, 0.36f, 0.5f}, {0.5f, 0.65f, 0.64f, 0.5f}, {0.15f, 0.7f, 0.5f, 0.9f}, {0.5f, 0.9f, 0.85f, 0.7f}};
// 42: export: arrow up out of a tray
constexpr IconSegment kSegments42[] = {{0.5f, 0.65f, 0.5f, 0.1f}, {0.5f, 0.1f, 0.36f, 0.25f}, {0.5f, 0.1f, 0.64f, 0.25f}, {0.15f, 0.7f, 0.5f, 0.9f}, {0.5f, 0.9f, 0.85f, 0.7f}};
// 43: page
constexpr IconSegment kSegments43[] = {{0.25f, 0.1f, 0.75f, 0.1f}, {0.75f, 0.1f, 0.75f, 0.9f}, {0.75f, 0.9f, 0.25f, 0.9f}, {0.25f, 0.9f, 0.25f, 0.1f}};
// 44: IMPORTDWG
constexpr IconSegment kSegments44[] = {{0.1f, 0.5f, 0.7f, 0.5f}, {0.7f, 0.5f, 0.55f, 0.35f}, {0.7f, 0.5f, 0.55f, 0.65f}};
// 45: cube
constexpr IconSegment kSegments45[] = {{0.12f, 0.35f, 0.65f, 0.35f}, {0.65f, 0.35f, 0.65f, 0.88f}, {0.65f, 0.88f, 0.12f, 0.88f}, {0.12f, 0.88f, 0.12f, 0.35f}, {0.35f, 0.12f, 0.88f, 0.12f}, {0.88f, 0.12f, 0.88f, 0.65f}, {0.88f, 0.65f, 0.35f, 0.65f}, {0.35f, 0.65f, 0.35f, 0.12f}, {0.12f, 0.35f, 0.35f, 0.12f}, {0.65f, 0.35f, 0.88f, 0.12f}, {0.65f, 0.88f, 0.88f, 0.65f}, {0.12f, 0.88f, 0.35f, 0.65f}};
// 46: GUMBALL
constexpr IconSegment kSegments46[] = {{0.5f, 0.42f, 0.5f, 0.1f}, {0.58f, 0.5f, 0.9f, 0.5f}, {0.5f, 0.58f, 0.5f, 0.9f}, {0.42f, 0.5f, 0.1f, 0.5f}};
// The four arms above start 0.08 from the centre, the same as this radius, so they touch the rim
// and leave the inside empty. They end 0.4 from the centre.
constexpr IconCircle kCircles46[] = {{0.5f, 0.5f, 0.08f}};
// 47: SUNSTATUS
constexpr IconSegment kSegments47[] = {{0.722f, 0.592f, 0.851f, 0.645f}, {0.592f, 0.722f, 0.645f, 0.851f}, {0.408f, 0.722f, 0.355f, 0.851f}, {0.278f, 0.592f, 0.149f, 0.645f}, {0.278f, 0.408f, 0.149f, 0.355f}, {0.408f, 0.278f, 0.355f, 0.149f}, {0.592f, 0.278f, 0.645f, 0.149f}, {0.722f, 0.408f, 0.851f, 0.355f}};
// The rays above lie between the two circles, from 0.24 to 0.38 from the centre, so they touch
// neither 0.16 nor 0.42. They are turned by 22.5 degrees against those of id 27: the first starts
// at an offset of (0.222, 0.092). The outer circle reaches from 0.08 to 0.92.
constexpr IconCircle kCircles47[] = {{0.5f, 0.5f, 0.16f}, {0.5f, 0.5f, 0.42f}};
// 48: MULTIVIEW
constexpr IconSegment kSegments48[] = {{0.1f, 0.2f, 0.48f, 0.2f}, {0.48f, 0.2f, 0.48f, 0.8f}, {0.48f, 0.8f, 0.1f, 0.8f}, {0.1f, 0.8f, 0.1f, 0.2f}, {0.52f, 0.2f, 0.9f, 0.2f}, {0.9f, 0.2f, 0.9f, 0.8f}, {0.9f, 0.8f, 0.52f, 0.8f}, {0.52f, 0.8f, 0.52f, 0.2f}, {0.52f, 0.5f, 0.9f, 0.5f}};
// 49: picture
constexpr IconSegment kSegments49[] = {{0.1f, 0.2f, 0.9f, 0.2f}, {0.9f, 0.2f, 0.9f, 0.8f}, {0.9f, 0.8f, 0.1f, 0.8f}, {0.1f, 0.8f, 0.1f, 0.2f}, {0.15f, 0.75f, 0.42f, 0.45f}, {0.42f, 0.45f, 0.7f, 0.75f}};
// A small disc in the upper right of the frame, covering x 0.6 to 0.76 and y 0.3 to 0.46. It stays
// above the falling slope of the peak, which is already at about y 0.64 where x is 0.6.
constexpr IconCircle kCircles49[] = {{0.68f, 0.38f, 0.08f}};

// The position of a row is the icon's id, so inserting or reordering rows changes the picture of
// each id after them. The counts are written by hand and must equal the lengths of the arrays: one
// too many lets a reader run past the end, one too few drops the last stroke. Row 8, for example,
// names 6 strokes and 1 circle. A list an icon lacks is null with count 0. A missing row at the
// end would still compile and give an empty shape, while a surplus row would not compile.
constexpr std::array<IconShape, kIconCount> kIcons{{
    {kSegments0, 4, nullptr, 0},
    {kSegments1, 1, nullptr, 0},
    {kSegments2, 3, nullptr, 0},
    {kSegments3, 4, nullptr, 0},
    {nullptr, 0, kCircles4, 1},
    {kSegments5, 8, nullptr, 0},
    {kSegments6, 3, nullptr, 0},
    {kSegments7, 4, nullptr, 0},
    {kSegments8, 6, kCircles8, 1},
    {kSegments9, 6, nullptr, 0},
    {kSegments10, 5, nullptr, 0},
    {kSegments11, 3, nullptr, 0},
    {kSegments12, 2, nullptr, 0},
    {kSegments13, 3, nullptr, 0},
    {kSegments14, 4, nullptr, 0},
    {kSegments15, 5, nullptr, 0},
    {kSegments16, 8, nullptr, 0},
    {kSegments17, 4, nullptr, 0},
    {kSegments18, 7, nullptr, 0},
    {kSegments19, 3, nullptr, 0},
    {kSegments20, 7, nullptr, 0},
    {kSegments21, 5, nullptr, 0},
    {kSegments22, 6, nullptr, 0},
    {kSegments23, 5, nullptr, 0},
    {kSegments24, 4, nullptr, 0},
    {nullptr, 0, kCircles25, 2},
    {kSegments26, 6, nullptr, 0},
    {kSegments27, 8, kCircles27, 1},
    {kSegments28, 5, kCircles28, 1},
    {kSegments29, 6, kCircles29, 1},
    {nullptr, 0, kCircles30, 1},
    {kSegments31, 5, nullptr, 0},
    {kSegments32, 2, nullptr, 0},
    {kSegments33, 6, nullptr, 0},
    {kSegments34, 2, kCircles34, 3},
    {kSegments35, 6, nullptr, 0},
    {kSegments36, 8, kCircles36, 2},
    {kSegments37, 4, nullptr, 0},
    {kSegments38, 5, kCircles38, 1},
    {kSegments39, 7, nullptr, 0},
    {kSegments40, 4, nullptr, 0},
    {kSegments41, 5, nullptr, 0},
    {kSegments42, 5, nullptr, 0},
    {kSegments43, 4, nullptr, 0},
    {kSegments44, 3, nullptr, 0},
    {kSegments45, 12, nullptr, 0},
    {kSegments46, 4, kCircles46, 1},
    {kSegments47, 8, kCircles47, 2},
    {kSegments48, 9, nullptr, 0},
    {kSegments49, 6, kCircles49, 1},
}};
// clang-format on

}  // namespace

// The result is a small view returned by value. Its pointers lead into tables that live as long as
// the program, so a caller may keep it and must not free anything.
IconShape iconShape(std::uint32_t id) {
  // The id is unsigned, so one comparison covers the whole range: 49 is the last row, and 50,
  // which is also kNoIcon, gives null lists with zero counts. The diamond of id 24 is not
  // substituted here; whoever wants it has to ask for 24. When an icon is added, kNoIcon must move
  // up along with kIconCount, or commands without an icon would show the new one.
  return id < kIconCount ? kIcons[id] : IconShape{};
}

}  // namespace kv::ui
