/*
 * Turns one entity of the plot store into path, image or text operators. The entity kind picks a
 * writer; geometry goes through the segment and path helpers, text through writePdfTextRun.
 * Strokes use the colour, width and dashes that writePdfStrokeState has set, so that call must
 * come first, whereas fills write their own colour. Image data and hatch segments offer the
 * content to the spool as they go, which keeps large entities out of memory.
 */
#include "plot/pdf_export/pdf_page_primitives.h"

#include <algorithm>
#include <cmath>
#include <cstddef>
#include <memory>
#include <optional>
#include <span>
#include <stdexcept>
#include <string>

#include "core/cad_source/cad_entity_source.h"
#include "core/dimension/dimension_geometry.h"
#include "core/hatch/hatch_segments.h"
#include "core/layers/layer_table.h"
#include "core/polygon/face_edge_mask.h"
#include "core/polygon/ray_box_clip.h"
#include "core/polygon/stroke_outline.h"
#include "core/store/geometry_store.h"
#include "core/store/surface_fill.h"
#include "core/text/cad_text.h"
#include "plot/page_setup/plot_setup.h"
#include "plot/pdf/internal/pdf_numbers.h"
#include "plot/pdf_export/pdf_color_operands.h"
#include "plot/pdf_export/pdf_page_content.h"
#include "plot/plot_styles/plot_color.h"
#include "text/linetypes/entity_style_resolution.h"

namespace kv {
namespace {

// Inline image sides a viewer is asked to decode, and hex pixels per content line.
constexpr std::uint32_t kMaxOlePreviewSide = 16384;
constexpr std::size_t kOlePixelsPerLine = 64;
constexpr std::size_t kOleBytesPerPixel = 4;

// Dimension text heights derived from the measurement stay within these drawing units.
constexpr double kDerivedTextHeightFactor = 0.028;
constexpr double kMinDerivedTextHeight = 1.0;
constexpr double kMaxDerivedTextHeight = 240.0;

// Each segment is a path of its own, so the dash pattern starts afresh at its first point.
void segment(const PdfPageContext& context, Vec2 a, Vec2 b) {
  std::string& out = *context.content;
  appendPdfContentPoint(out, context.transform, a);
  out += " m ";
  appendPdfContentPoint(out, context.transform, b);
  out += " l S\n";
}

// First point " m ", every further point followed by " l ".
void pathPoints(const PdfPageContext& context, std::span<const Vec2> points) {
  // The caller adds the closing and painting operators; the blank after the last operator lets
  // them follow directly. An empty span writes nothing.
  std::string& out = *context.content;
  for (std::size_t i = 0; i < points.size(); ++i) {
    appendPdfContentPoint(out, context.transform, points[i]);
    out += i == 0 ? " m " : " l ";
  }
}

std::string cadText(std::string_view text, bool paragraph) {
  std::string drawn = drawnCadText(text, paragraph);
  // Each tab becomes one blank, so none reaches the font encoder. Line feeds stay, for
  // writePdfTextRun to split at.
  std::replace(drawn.begin(), drawn.end(), '\t', ' ');
  return drawn;
}

void writeLine(const PdfPageContext& context, const LineRecord& line, const Aabb2& plottedBox) {
  if (!line.isRay) {
    segment(context, line.a, line.b);
    return;
  }
  // A ray is drawn as the piece of it inside the plotted box, and not at all when it misses the
  // box.
  Vec2 entry;
  Vec2 exit;
  if (clipRayToBox(line.a, line.b, plottedBox, entry, exit)) segment(context, entry, exit);
}

void writePath(const PdfPageContext& context, GeometryStore& store, std::uint64_t id,
               const EntityStyle& style) {
  const std::span<const Vec2> points = store.pathPoints(id);
  const std::optional<PathRecord> path = store.findPath(id);
  // One point makes no stroke, and the record is needed below for the widths and the closed flag.
  if (points.size() < 2 || !path) return;
  std::string& out = *context.content;
  // A polyline with width is filled as an area, so the stroke width set for the entity plays no
  // part in its quads.
  if (polylineHasWidth(path->vertices)) {
    const StrokeOutline outline = buildPolylineStrokeOutline(path->vertices, path->closed != 0);
    writePdfColorOperands(
        out, resolvePlotColor(style, context.plotStyles, context.setup->applyPlotStyles));
    out += " rg\n";
    // Each quad is painted by itself. In one common path, overlapping quads of opposite direction
    // could cancel under the winding rule and leave gaps.
    for (const auto& quad : outline.quads) {
      pathPoints(context, quad);
      out += "h f\n";
    }
    // What the outline gives as plain lines is stroked in the entity's stroke state.
    for (const auto& line : outline.lines)
      segment(context, line[0], line[1]);
    return;
  }
  pathPoints(context, points);
  // Closing with h gives the last corner a proper join, which a mere line back to the start would
  // not.
  if (path->closed != 0) out += "h ";
  out += "S\n";
}

// The preview of an OLE frame, checked against what the image operator will read.
const CadRasterPreview& olePreview(const CadEntitySource* source, std::size_t outerPoints) {
  // Throws unless there are exactly four corners, as writeOleFrame indexes 0 to 3, and four bytes
  // for every pixel: 100 by 50 needs 20000.
  const CadRasterPreview* preview = source ? source->preview.get() : nullptr;
  if (!preview || outerPoints != 4 || preview->width < 1 || preview->height < 1 ||
      preview->width > kMaxOlePreviewSide || preview->height > kMaxOlePreviewSide ||
      // Both sides are bounded, so the product cannot overflow.
      preview->pixels.size() != std::size_t{preview->width} * preview->height * kOleBytesPerPixel) {
    throw std::runtime_error("Missing OLE preview");
  }
  return *preview;
}

void writeOleFrame(const PdfPageContext& context, GeometryStore& store, std::uint64_t id,
                   std::span<const Vec2> outer) {
  // The shared pointer is held to the end, since the preview reference points into what it owns.
  const std::shared_ptr<const CadEntitySource> source = store.cadSource(id);
  const CadRasterPreview& preview = olePreview(source.get(), outer.size());
  const PdfPageTransform& t = context.transform;
  std::string& out = *context.content;
  out += "q ";
  // The matrix maps the unit square of a PDF image onto the frame: corner 3 is the origin, 3 to 0
  // the upward axis and 0 to 1 the direction of the rows. The first pixel row therefore runs along
  // the edge from corner 0 to corner 1.
  for (const double value :
       {t.x(outer[1].x) - t.x(outer[0].x), t.y(outer[1].y) - t.y(outer[0].y),
        t.x(outer[0].x) - t.x(outer[3].x), t.y(outer[0].y) - t.y(outer[3].y), t.x(outer[3].x)}) {
    appendPdfContentNumber(out, value);
    out += ' ';
  }
  appendPdfContentNumber(out, t.y(outer[3].y));
  out += " cm\nBI /W ";
  internal::appendPdfInteger(out, preview.width);
  out += " /H ";
  internal::appendPdfInteger(out, preview.height);
  out += " /CS /RGB /BPC 8 /F /AHx ID\n";
  static constexpr char kDigits[] = "0123456789ABCDEF";
  const std::size_t pixelCount = preview.pixels.size() / kOleBytesPerPixel;
  for (std::size_t p = 0; p < pixelCount; ++p) {
    const std::byte* bgra = preview.pixels.data() + p * kOleBytesPerPixel;
    // Pixels are stored blue first and PDF wants red first, so bytes 10 20 FF come out as FF2010.
    // The fourth byte is not written.
    for (const int channel : {2, 1, 0}) {
      const auto value = static_cast<unsigned>(bgra[channel]);
      out += kDigits[value >> 4];
      out += kDigits[value & 0xF];
    }
    // Flushing at line ends lets the image leave in pieces; at the largest allowed size it has
    // about 1.6 billion hex digits.
    if ((p + 1) % kOlePixelsPerLine == 0) {
      out += '\n';
      flushPdfContent(context);
    }
  }
  // The > ends the hex data for the filter, EI ends the image and Q undoes the placement matrix.
  out += ">\nEI\nQ\n";
}

void writeEdges(const PdfPageContext& context, GeometryStore& store, std::uint64_t id,
                std::uint32_t loopCount, bool face) {
  // Only faces have hidden edges; for region edges and picture outlines the mask is 0 and every
  // edge is drawn.
  const std::uint32_t hidden = face ? faceInvisibleEdgeMask(store.cadSource(id).get()) : 0;
  for (std::uint32_t loop = 0; loop < loopCount; ++loop) {
    const std::span<const Vec2> points = store.surfaceLoopPoints(id, loop);
    for (std::size_t i = 0; i < points.size(); ++i) {
      // The closing edge of a triangle carries the fourth edge's flag.
      const std::size_t bit = points.size() == 3 && i == 2 ? 3 : i;
      // A mask of 8 hides the fourth edge of a quad, or the closing edge of a triangle. Edges past
      // bit 31 are drawn, as a shift that wide would be undefined.
      if (bit < 32 && (hidden >> bit & 1u) != 0) continue;
      // The modulo joins the last point to the first.
      segment(context, points[i], points[(i + 1) % points.size()]);
    }
  }
}

void writeSurface(const PdfPageContext& context, GeometryStore& store, std::uint64_t id,
                  const EntityStyle& style, const std::vector<double>& opacities) {
  const std::uint32_t loopCount = store.surfaceLoopCount(id);
  if (loopCount == 0) return;
  const std::span<const Vec2> outer = store.surfaceLoopPoints(id, 0);
  // Loop 0 is the outer boundary; with fewer than three points there is no area and the surface is
  // skipped.
  if (outer.size() < 3) return;
  // A surface without a hatch record gets the default material.
  const SurfaceMaterial material = store.findSurfaceHatch(id).value_or(SurfaceMaterial{});
  switch (material.kind) {
    case kMaterialHiddenWipeout:
      return;
    case kMaterialOleFrame:
      // A DWG IMAGE comes in as the frame of a picture that is not loaded, its placement in
      // named fields: it plots as the outline the window draws. An OLE object plots its preview.
      if (const auto source = store.cadSource(id);
          source && source->kind == CadSourceKind::kSpatialMetadata) {
        writeEdges(context, store, id, loopCount, false);
        return;
      }
      writeOleFrame(context, store, id, outer);
      return;
    case kMaterialRegionEdges:
    case kMaterialFace:
      writeEdges(context, store, id, loopCount, material.kind == kMaterialFace);
      return;
    default:
      break;
  }

  std::string& out = *context.content;
  const double opacity = quantizedSurfaceOpacity(material);
  const bool translucent = opacity < 1.0;
  if (translucent) {
    // The position in the ascending list is the number of the graphics state: with levels 0.25 and
    // 0.5, an opacity of 0.5 selects /GS1. The list must contain this surface's level, quantised
    // in the same way.
    const auto level = std::lower_bound(opacities.begin(), opacities.end(), opacity);
    out += "q /GS";
    internal::appendPdfInteger(out, static_cast<std::uint64_t>(level - opacities.begin()));
    out += " gs\n";
  }
  if (material.kind == kMaterialPatternHatch) {
    // A pattern hatch strokes its boundary as well as its pattern lines. A loop of two points
    // stays an open line.
    const std::vector<std::vector<Vec2>> loops = store.surfaceLoops(id);
    for (const std::vector<Vec2>& loop : loops) {
      if (loop.size() < 2) continue;
      pathPoints(context, loop);
      if (loop.size() > 2) out += "h ";
      out += "S\n";
    }
    // The limit bounds the output of a dense pattern on a large area, and each segment gives the
    // spool a chance to take a chunk.
    for (const HatchSegment& piece :
         hatchPatternSegments(loops, material, nullptr, kMaxPdfHatchSegments)) {
      segment(context, piece.start, piece.end);
      flushPdfContent(context);
    }
  } else {
    const SurfaceFill fill = surfaceFill(material, style);
    writePdfColorOperands(out, resolvePlotFillColor(fill.color, style, context.plotStyles,
                                                    context.setup->applyPlotStyles));
    out += " rg\n";
    // All loops go into one path that is painted once, so that under the even-odd rule inner loops
    // become holes. Loop 0 has at least three points by the check above, so the path is not empty.
    for (std::uint32_t loop = 0; loop < loopCount; ++loop) {
      const std::span<const Vec2> points = store.surfaceLoopPoints(id, loop);
      if (points.size() < 3) continue;
      pathPoints(context, points);
      out += "h ";
    }
    out += fill.nonZero ? "f\n" : "f*\n";
  }
  // Pairs with the q written before the opacity state; without it the translucency would carry
  // over to later entities.
  if (translucent) out += "Q\n";
}

// A point as the point display makes it, the plotted area standing for the view: the figure's
// strokes, and its dot a stroke of no length, which the round caps draw as wide as a line.
void writePoint(const PdfPageContext& context, Vec2 position) {
  const PointFigure figure = pointFigure(context.pointDisplay, position, context.pointViewHeight);
  for (const std::vector<Vec2>& points : figure.strokes) {
    if (points.size() < 2) continue;
    pathPoints(context, points);
    *context.content += "S\n";
  }
  if (figure.dot) segment(context, position, position);
}

// The style a dimension's part plots in: the colour the dimension style gives the part.
EntityStyle dimensionPart(const PdfPageContext& context, const EntityStyle& style,
                          std::int32_t colorIndex) {
  // The callee takes a reference, so an empty table stands in when the context has no layers.
  static const LayerTable kNoLayers;
  return render::dimensionPartStyle(style, colorIndex,
                                    context.layers != nullptr ? *context.layers : kNoLayers);
}

void writeDimension(const PdfPageContext& context, const DimensionRecord& record,
                    const EntityStyle& style) {
  const std::optional<DimensionGeometry> geometry = buildDimensionGeometry(record);
  if (!geometry) return;
  const DimensionMetadata& meta = record.metadata;
  const EntityStyle lineStyle = dimensionPart(context, style, meta.dimLineColor);
  const EntityStyle extensionStyle = dimensionPart(context, style, meta.extLineColor);
  // The last part stroked, so that colour is written again just when the part changes. Null makes
  // the first segment write one; width and dashes stay as the entity's stroke state set them.
  const EntityStyle* stroked = nullptr;
  for (std::size_t i = 0; i < geometry->segments.size(); ++i) {
    // The kinds list may be shorter than the segments; a segment without a kind counts as part of
    // the dimension line.
    const bool extension =
        i < geometry->kinds.size() && geometry->kinds[i] == kDimensionSegmentExtension;
    const EntityStyle* part = extension ? &extensionStyle : &lineStyle;
    if (part != stroked) {
      writePdfColorOperands(*context.content, resolvePlotColor(*part, context.plotStyles,
                                                               context.setup->applyPlotStyles));
      *context.content += " RG\n";
      stroked = part;
    }
    segment(context, geometry->segments[i].first, geometry->segments[i].second);
  }
  // Filled shapes take the dimension line's colour, here as the fill colour, which is separate
  // from the stroke colour above.
  if (!geometry->fills.empty()) {
    std::string& out = *context.content;
    writePdfColorOperands(
        out, resolvePlotColor(lineStyle, context.plotStyles, context.setup->applyPlotStyles));
    out += " rg\n";
    for (const std::vector<Vec2>& fill : geometry->fills) {
      pathPoints(context, fill);
      out += "h f\n";
    }
  }
  const std::string text = cadText(dimensionText(record, 2), false);
  if (text.empty()) return;
  // A height in the metadata wins. Otherwise a measurement of 1000 gives 28, one of 10 is raised
  // from 0.28 to 1, and one of 10000 is cut from 280 to 240.
  const double height = record.metadata.textHeight > 0.0
                            ? record.metadata.textHeight
                            : std::clamp(kDerivedTextHeightFactor * geometry->measured,
                                         kMinDerivedTextHeight, kMaxDerivedTextHeight);
  writePdfTextRun(context, text, dimensionTextStart(*geometry, text, height), height,
                  geometry->textAngle, TextSlant{}, 1.0,
                  dimensionPart(context, style, meta.textColor));
}

}  // namespace

double quantizedSurfaceOpacity(const SurfaceMaterial& material) {
  if (!std::isfinite(material.opacity))
    throw std::runtime_error("invalid surface opacity in PDF export");
  // Rounding brings close values to one level: 0.5004 becomes 0.5, while 0.9996 becomes 1 and so
  // counts as opaque. Equal thousandths give identical doubles, which the search in writeSurface
  // relies on.
  return std::llround(std::clamp(material.opacity, 0.0, 1.0) * 1000.0) / 1000.0;
}

void writePdfEntityPrimitive(const PdfPageContext& context, GeometryStore& plotStore,
                             std::uint64_t id, const EntityStyle& style,
                             const std::vector<double>& opacities, const Aabb2& plottedBox) {
  // The find results are dereferenced directly, so the store must hold the record that belongs to
  // the kind it reports.
  switch (static_cast<EntityKind>(plotStore.entityKind(id))) {
    case EntityKind::kLine:
      writeLine(context, *plotStore.findLine(id), plottedBox);
      return;
    case EntityKind::kPolyline:
    case EntityKind::kCurve:
      writePath(context, plotStore, id, style);
      return;
    case EntityKind::kSurface:
      writeSurface(context, plotStore, id, style, opacities);
      return;
    case EntityKind::kPoint:
      writePoint(context, plotStore.findPoint(id)->position);
      return;
    case EntityKind::kDimension:
      writeDimension(context, *plotStore.findDimension(id), style);
      return;
    case EntityKind::kText: {
      const TextRecord& text = *plotStore.textRecord(id);
      // A TEXT stands on its insertion point; an MTEXT hangs from it, its first baseline one
      // text height below.
      const double drop = text.isMText != 0 ? text.height : 0.0;
      // The drop follows the text's own down direction: unrotated it lowers y by the height, at a
      // quarter turn it raises x by it.
      const Vec2 baseline{text.position.x + drop * std::sin(text.rotation),
                          text.position.y - drop * std::cos(text.rotation)};
      writePdfTextRun(context, cadText(text.text, text.isMText != 0), baseline, text.height,
                      text.rotation, text.slant, text.lineSpacing, style);
      return;
    }
    default:
      return;  // the legacy hatch and unknown kinds draw nothing
  }
}

}  // namespace kv
