// The SVG export: kept entities and their bounds, then the file written element by element.
#include "exchange/svg/svg_export.h"

#include <algorithm>
#include <array>
#include <charconv>
#include <cmath>
#include <exception>
#include <limits>
#include <numbers>
#include <optional>
#include <span>
#include <stdexcept>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "core/blocks/block_tree.h"
#include "core/dimension/dimension_geometry.h"
#include "core/geometry/aabb2.h"
#include "core/geometry/point_figure.h"
#include "core/hatch/hatch_segments.h"
#include "core/io/staged_output_path.h"
#include "core/polygon/face_edge_mask.h"
#include "core/polygon/ray_box_clip.h"
#include "core/polygon/stroke_outline.h"
#include "core/product/product_version.h"
#include "core/store/entity_records.h"
#include "core/store/entity_style.h"
#include "core/store/surface_fill.h"
#include "core/store/surface_material.h"
#include "core/text/drawn_text_slant.h"
#include "core/text/text_block_lines.h"
#include "document/document.h"
#include "document/flatten_document.h"
#include "exchange/svg/svg_block_groups.h"
#include "exchange/svg/svg_text_lines.h"
#include "exchange/svg/svg_tokenizer.h"
#include "platform/fs/exclusive_file.h"
#include "platform/fs/file_descriptor.h"
#include "platform/fs/move_file.h"
#include "platform/fs/sync.h"
#include "plot/plot_styles/plot_color.h"
#include "text/linetypes/dashed_segments.h"
#include "text/linetypes/entity_style_resolution.h"

namespace kv {
namespace {

constexpr double kMaxExportRange = 1e12;
constexpr double kMinExtent = 1e-6;
// The page side of a drawing that has no extent at all (points at one place), in millimetres.
constexpr double kPointDrawingPage = 1.0;
constexpr std::uint64_t kMaxPatternSegments = 250000;
constexpr std::size_t kWriteChunkBytes = 1 << 20;
// Numbers carry twelve significant digits; a whole number below this has no more.
constexpr double kWholeDigitsLimit = 1e12;
// Strokes are hairlines, as the screen draws them: a thousandth of the drawing's larger side, one
// pixel when the whole drawing is shown a thousand pixels across. Lineweights stay with the
// plot-style table.
constexpr double kHairlineShare = 1e-3;
// The page the SVG stands for is white paper.
constexpr std::uint32_t kPaperColour = 0xFFFFFF;

[[noreturn]] void failExport(const char* message) {
  throw std::runtime_error(message);
}

// XML holds no control character but the tab, line feed and carriage return: a text's others
// are written as the replacement character, a box as the screen shows a glyph it lacks.
std::string xmlCharacters(std::string_view text) {
  constexpr std::string_view kReplacement = "\xEF\xBF\xBD";  // U+FFFD
  std::string out;
  out.reserve(text.size());
  for (const char c : text) {
    const auto byte = static_cast<unsigned char>(c);
    if (byte < 0x20 && c != '\t' && c != '\n' && c != '\r') {
      out += kReplacement;
    } else {
      out += c;
    }
  }
  return out;
}

struct KeptEntity {
  std::uint64_t id;
  EntityStyle style;
};

// Thrown by the count when the file would grow past its limit; the export names what it was
// writing then.
struct SvgLimitPassed {
  std::uint64_t limit = 0;
};

// The bytes of the file, written to the staged file a chunk at a time, or only counted: the
// count stops the export once it passes the limit, before anything is written.
class SvgWriter {
 public:
  explicit SvgWriter(int fd) : fd_(fd) {}
  static SvgWriter counting(std::uint64_t limit) {
    SvgWriter writer(-1);
    writer.limit_ = limit;
    return writer;
  }

  SvgWriter& text(std::string_view bytes) {
    out_ += bytes;
    return *this;
  }
  // %.12g: fixed or exponent form, trailing zeros dropped; negative zero keeps its sign.
  SvgWriter& number(double value) {
    char buffer[32];
    // A whole number below 10^12 has the same twelve significant digits as the integer: the
    // integer's conversion writes them several times faster. Zero keeps its sign the long way.
    if (value != 0.0 && std::fabs(value) < kWholeDigitsLimit && value == std::trunc(value)) {
      const auto whole =
          std::to_chars(buffer, buffer + sizeof buffer, static_cast<std::int64_t>(value));
      out_.append(buffer, whole.ptr);
      return *this;
    }
    const auto result =
        std::to_chars(buffer, buffer + sizeof buffer, value, std::chars_format::general, 12);
    out_.append(buffer, result.ptr);
    return *this;
  }
  SvgWriter& attribute(std::string_view name, std::string_view value) {
    return text(" ").text(name).text("=\"").text(value).text("\"");
  }
  SvgWriter& numberAttribute(std::string_view name, double value) {
    text(" ").text(name).text("=\"");
    return number(value).text("\"");
  }
  // Drawing coordinates are written from the drawing's lower-left corner, y down: viewers read
  // SVG numbers in single precision, which turns the far coordinates of a surveyed plan into
  // steps. The root's origin attributes bring them back on import.
  void setOrigin(Vec2 origin) { origin_ = origin; }
  SvgWriter& x(double value) { return number(value - origin_.x); }
  SvgWriter& y(double value) { return number(-(value - origin_.y)); }
  SvgWriter& point(Vec2 p, std::string_view separator) { return x(p.x).text(separator).y(p.y); }
  SvgWriter& xAttribute(std::string_view name, double value) {
    text(" ").text(name).text("=\"");
    return x(value).text("\"");
  }
  SvgWriter& yAttribute(std::string_view name, double value) {
    text(" ").text(name).text("=\"");
    return y(value).text("\"");
  }
  // Ends the line as the file's readers on every platform expect, and passes full chunks on.
  void endLine() {
    out_ += "\r\n";
    if (written_ + out_.size() > limit_) throw SvgLimitPassed{limit_};
    if (out_.size() >= kWriteChunkBytes) flush();
  }
  void flush() {
    written_ += out_.size();
    if (written_ > limit_) throw SvgLimitPassed{limit_};
    if (fd_ >= 0 && !platform::writeAll(fd_, out_.data(), out_.size()))
      failExport("Cannot flush SVG output");
    out_.clear();
  }

 private:
  int fd_;
  std::string out_;
  Vec2 origin_;
  std::uint64_t written_ = 0;
  std::uint64_t limit_ = std::numeric_limits<std::uint64_t>::max();
};

class SvgExport {
 public:
  SvgExport(const Document& document, std::uint16_t options, std::uint64_t maxBytes)
      : document_(document),
        store_(document.store),
        visibleOnly_((options & 0x00FF) != 0),
        plottableOnly_((options & 0xFF00) != 0),
        blocks_(
            document, store_, [this](std::uint64_t id) { return keptExtentOf(id); }, maxBytes) {
    placeEverything();
  }

  // A file the count stops is refused, naming the limit and what was being written then.
  void write(SvgWriter& out) {
    try {
      writeFile(out);
    } catch (const SvgLimitPassed& passed) {
      throw std::runtime_error("SVG export refused: the file would pass the limit of " +
                               std::to_string(passed.limit) + " bytes while writing " +
                               writingSubject() + "; nothing was written");
    }
  }

 private:
  void writeFile(SvgWriter& out) {
    const double drawingWidth = std::max(bounds_.maxX - bounds_.minX, kMinExtent);
    const double drawingHeight = std::max(bounds_.maxY - bounds_.minY, kMinExtent);
    if (!std::isfinite(drawingWidth) || !std::isfinite(drawingHeight) ||
        std::abs(bounds_.minX) > kMaxExportRange || std::abs(bounds_.minY) > kMaxExportRange ||
        drawingWidth > kMaxExportRange || drawingHeight > kMaxExportRange)
      failExport("Drawing bounds exceed safe SVG export range");
    // Points at one place have no extent to make a page of: they are shown on a page of their
    // own size, which sets the hairline their dots take and the view relative sizes take.
    const bool pointsOnly =
        drawingWidth <= kMinExtent && drawingHeight <= kMinExtent && keepsPoints_;
    const double shownSide = pointsOnly ? kPointDrawingPage : 0.0;
    const double strokeWidth = std::max({drawingWidth, drawingHeight, shownSide}) * kHairlineShare;
    hairline_ = strokeWidth;
    viewHeight_ = std::max(drawingHeight, shownSide);
    // The page reaches half a stroke past the drawing, so that its outermost lines show whole
    // and a drawing of one straight line still has a page to show it on; with points, as far as
    // their figures reach, which is never further than their size along either axis.
    const double figureReach =
        keepsPoints_ ? pointFigureSize(document_.pointDisplay, viewHeight_) : 0.0;
    const double margin = std::max(figureReach + strokeWidth / 2.0,
                                   pointsOnly ? (shownSide - drawingWidth) / 2.0 : 0.0);
    const double width = drawingWidth + 2.0 * margin;
    const double height = drawingHeight + 2.0 * margin;
    page_ = {bounds_.minX - margin, bounds_.minY - margin, bounds_.minX - margin + width,
             bounds_.minY - margin + height};
    out.text("<?xml").attribute("version", "1.0").attribute("encoding", "UTF-8").text("?>");
    out.endLine();
    out.text("<svg").attribute("xmlns", "http://www.w3.org/2000/svg");
    out.text(" width=\"").number(width).text("mm\"");
    out.text(" height=\"").number(height).text("mm\"");
    // Coordinates are written from the drawing's lower-left corner; the origin attributes name
    // the page's, which is where an import maps the view box from.
    out.text(" viewBox=\"").number(-margin).text(" ").number(-(drawingHeight + margin));
    out.text(" ").number(width).text(" ").number(height).text("\"");
    out.setOrigin({bounds_.minX, bounds_.minY});
    out.numberAttribute("data-kalvenor-origin-x", bounds_.minX - margin);
    out.numberAttribute("data-kalvenor-origin-y", bounds_.minY - margin);
    out.numberAttribute("stroke-width", strokeWidth).text(">");
    out.endLine();
    out.text("  <!-- Kalvenor v").text(kProductVersion);
    out.text(": geometry units are mm; lineweight remains CTB-authoritative. -->");
    out.endLine();
    writeGroups(out);
    writeParts(out, pageParts_.parts);
    out.text("</svg>");
    out.endLine();
    out.flush();
  }

  // The drawing's own entities, then its top-level instances, in the order the flattened drawing
  // was always written in (its store's ids), each instance as the groups and copies that show it.
  void placeEverything() {
    const std::vector<std::uint64_t> ids(store_.entityIds().begin(), store_.entityIds().end());
    for (const std::uint64_t id : ids) {
      if (!isDrawnOnItsOwn(store_.entityStyleOrDefault(id))) continue;
      const std::optional<SvgKeptExtent> kept = keptExtentOf(id);
      if (!kept) continue;
      pageParts_.parts.push_back({id, 0, {}});
      pageParts_.bounds.include(kept->box);
      pageParts_.holdsPoints = pageParts_.holdsPoints || kept->point;
    }
    for (const BlockInstance& instance : document_.blocks.instances()) {
      if (instance.parentInstanceId == 0) blocks_.placeInstance(instance, pageParts_);
    }
    if (pageParts_.parts.empty()) failExport("No visible/plottable geometry to export");
    bounds_ = pageParts_.bounds;
    keepsPoints_ = pageParts_.holdsPoints;
  }

  // What the layer filters keep of an entity, and the box it adds to the page.
  std::optional<SvgKeptExtent> keptExtentOf(std::uint64_t id) {
    const EntityStyle style = store_.entityStyleOrDefault(id);
    const LayerRecord* layer = document_.layers.findById(static_cast<std::uint32_t>(style.layerId));
    if (visibleOnly_ && (!layer || !layer->isOn)) return std::nullopt;
    if (plottableOnly_ && (!layer || !layer->isOn || layer->isFrozen || !layer->isPlottable))
      return std::nullopt;
    const Aabb2 box = pageExtentOf(id);
    if (!(box.maxX >= box.minX && box.maxY >= box.minY)) return std::nullopt;
    return SvgKeptExtent{box,
                         store_.entityKind(id) == static_cast<std::uint8_t>(EntityKind::kPoint)};
  }

  // Each group that shows something, once, in its own coordinates: from near the lower-left
  // corner of what it shows, y down, as the page is written from the drawing's. A block whose
  // content lies far from its base point would otherwise give the viewer large numbers to add.
  void writeGroups(SvgWriter& out) {
    const std::vector<SvgPartList>& groups = blocks_.groups();
    if (std::none_of(groups.begin(), groups.end(),
                     [](const SvgPartList& group) { return !group.parts.empty(); }))
      return;
    out.text("  <defs>");
    out.endLine();
    for (std::uint32_t index = 0; index < groups.size(); ++index) {
      if (groups[index].parts.empty()) continue;
      writingDefinition_ = groups[index].definitionId;
      out.setOrigin(cornerOf(groups[index]));
      out.text("  <g").attribute("id", groupId(index)).text(">");
      out.endLine();
      writeParts(out, groups[index].parts);
      out.text("  </g>");
      out.endLine();
    }
    out.text("  </defs>");
    out.endLine();
    writingDefinition_ = 0;
    out.setOrigin({bounds_.minX, bounds_.minY});
  }

  static std::string groupId(std::uint32_t index) { return "b" + std::to_string(index + 1); }
  // Where a group's coordinates are written from: its lower-left corner taken to a whole number
  // of steps of a power of two at least its size, so that a group near its base point keeps that
  // point and its numbers as they are, and one far from it still gets small numbers.
  static Vec2 cornerOf(const SvgPartList& group) {
    const Aabb2& box = group.bounds;
    const double size = std::max({box.maxX - box.minX, box.maxY - box.minY, 1.0});
    const double step = std::exp2(std::ceil(std::log2(size)));
    return {std::round(box.minX / step) * step, std::round(box.minY / step) * step};
  }

  std::string writingSubject() const {
    if (writingDefinition_ == 0) return "the drawing's own entities and expanded inserts";
    const BlockDefinition* definition = document_.blocks.findDefinition(writingDefinition_);
    return "block \"" + (definition ? definition->name : std::string()) + "\"";
  }

  void writeParts(SvgWriter& out, const std::vector<SvgPart>& parts) {
    for (const SvgPart& part : parts) {
      if (part.entityId != 0) {
        writeEntity(out, {part.entityId, store_.entityStyleOrDefault(part.entityId)});
        continue;
      }
      const Vec2 corner = cornerOf(blocks_.groups()[part.group]);
      out.text("  <use").attribute("href", "#" + groupId(part.group));
      out.xAttribute("x", part.offset.x + corner.x);
      out.yAttribute("y", part.offset.y + corner.y).text("/>");
      out.endLine();
    }
  }

  // What an entity adds to the page: its bounds, or a ray's base point alone, since its reach
  // would swamp the drawing; the ray is then drawn as far as the page goes.
  Aabb2 pageExtentOf(std::uint64_t id) {
    if (store_.entityKind(id) == static_cast<std::uint8_t>(EntityKind::kLine)) {
      if (const std::optional<LineRecord> line = store_.findLine(id); line && line->isRay) {
        Aabb2 base;
        base.expand(line->a);
        return base;
      }
    }
    return store_.entityBounds(id);
  }

  // The colour on paper, as every plotted output shows it: the white of ACI 7 prints black.
  render::ResolvedEntityStyle resolvedStyle(const EntityStyle& style) const {
    return render::resolveEntityStyle(style, document_.layers, document_.plotStyles.entries.data(),
                                      document_.plotStyleDisplay != 0, document_.ltScale,
                                      render::StyleMedium::kPaper);
  }

  // A fill plots by the entity's paper rule applied to the fill's own colour.
  std::uint32_t fillColorOf(std::uint32_t fill, const render::ResolvedEntityStyle& resolved) const {
    return resolvePlotFillColor(fill, resolved.style, document_.plotStyles.entries.data(),
                                document_.plotStyleDisplay != 0);
  }

  static void writeLine(SvgWriter& out, Vec2 a, Vec2 b, const std::string& color) {
    out.text("  <line").xAttribute("x1", a.x).yAttribute("y1", a.y);
    out.xAttribute("x2", b.x).yAttribute("y2", b.y);
    out.attribute("stroke", color).attribute("fill", "none").text("/>");
    out.endLine();
  }

  static bool dashed(const render::ResolvedEntityStyle& resolved) {
    return resolved.linetype != nullptr && !resolved.linetype->pattern.empty();
  }

  // The dashes of one stroke as subpaths of the path being written, split as the screen splits
  // them: the pattern runs on across the vertices, from the start of the stroke. A dot is a
  // subpath without length, which the path's round caps draw. Viewers do not keep a dash array
  // in drawing units under a hairline stroke, so the dashes are the geometry itself.
  static void appendDashes(SvgWriter& out, std::span<const Vec2> points, bool closed,
                           const render::ResolvedEntityStyle& resolved) {
    std::vector<render::DashPiece> pieces;
    double distance = 0.0;
    const auto segment = [&](Vec2 a, Vec2 b) {
      pieces.clear();
      render::appendDashedSegment(pieces, a, b, resolved.linetype->pattern, distance,
                                  resolved.linetypeScale);
      for (const render::DashPiece& piece : pieces) {
        out.text("M ").point(piece.start, " ");
        out.text(" L ").point(piece.end, " ").text(" ");
      }
      distance += kv::distance(a, b);
    };
    for (std::size_t i = 1; i < points.size(); ++i)
      segment(points[i - 1], points[i]);
    if (closed && points.size() > 2) segment(points.back(), points.front());
  }

  static void writeDashedStroke(SvgWriter& out, std::span<const std::span<const Vec2>> strokes,
                                bool closed, const render::ResolvedEntityStyle& resolved,
                                const std::string& color) {
    out.text("  <path d=\"");
    for (const std::span<const Vec2> points : strokes)
      appendDashes(out, points, closed, resolved);
    out.text("\"").attribute("stroke", color).attribute("fill", "none");
    out.attribute("stroke-linecap", "round").text("/>");
    out.endLine();
  }

  // Every stroke is the page's hairline: lineweights are left to the plot-style table, as the
  // file's comment says.
  void writeEntity(SvgWriter& out, const KeptEntity& entity) {
    // Entities of one style come in runs: the last style's resolution and colour are kept.
    if (!lastStyle_ || !(*lastStyle_ == entity.style)) {
      lastResolved_ = resolvedStyle(entity.style);
      lastColor_ = formatSvgColor(lastResolved_.rgb);
      lastStyle_ = entity.style;
    }
    writeShape(out, entity.id, lastResolved_, lastColor_);
  }

  void writeShape(SvgWriter& out, std::uint64_t id, const render::ResolvedEntityStyle& resolved,
                  const std::string& color) {
    switch (static_cast<EntityKind>(store_.entityKind(id))) {
      case EntityKind::kLine: {
        LineRecord line = *store_.findLine(id);
        // A ray holds its direction where a line holds its end.
        if (line.isRay != 0 && !clipRayToBox(line.a, line.b, page_, line.a, line.b)) return;
        if (dashed(resolved)) {
          const std::array<Vec2, 2> ends{line.a, line.b};
          const std::array<std::span<const Vec2>, 1> strokes{ends};
          writeDashedStroke(out, strokes, false, resolved, color);
          return;
        }
        writeLine(out, line.a, line.b, color);
        return;
      }
      case EntityKind::kPolyline:
      case EntityKind::kCurve: {
        const std::optional<PathRecord> path = store_.findPath(id);
        const bool closed = path->closed != 0;
        if (polylineHasWidth(path->vertices)) {
          writeWidePolyline(out, *path, color);
          return;
        }
        if (dashed(resolved)) {
          const std::array<std::span<const Vec2>, 1> strokes{store_.pathPoints(id)};
          writeDashedStroke(out, strokes, closed, resolved, color);
          return;
        }
        out.text(closed ? "  <polygon points=\"" : "  <polyline points=\"");
        for (const Vec2& point : store_.pathPoints(id))
          out.point(point, ",").text(" ");
        out.text("\"").attribute("stroke", color).attribute("fill", "none").text("/>");
        out.endLine();
        return;
      }
      case EntityKind::kSurface:
        writeSurface(out, id, resolved);
        return;
      case EntityKind::kPoint:
        writePoint(out, store_.findPoint(id)->position, color);
        return;
      case EntityKind::kText:
        writeText(out, *store_.textRecord(id), color);
        return;
      case EntityKind::kDimension:
        writeDimension(out, *store_.findDimension(id), resolved, color);
        return;
      default:
        return;  // legacy hatches only widen the bounds
    }
  }

  // A point as the drawing's point display makes it, the page's height taking the place of the
  // view's: the figure's strokes, and its dot as wide as a stroke.
  void writePoint(SvgWriter& out, Vec2 position, const std::string& color) const {
    const PointFigure figure = pointFigure(document_.pointDisplay, position, viewHeight_);
    for (const std::vector<Vec2>& points : figure.strokes) {
      out.text("  <polyline points=\"");
      for (const Vec2& point : points)
        out.point(point, ",").text(" ");
      out.text("\"").attribute("stroke", color).attribute("fill", "none").text("/>");
      out.endLine();
    }
    if (!figure.dot) return;
    out.text("  <circle").xAttribute("cx", position.x);
    out.yAttribute("cy", position.y).numberAttribute("r", hairline_ / 2.0);
    out.attribute("fill", color).text("/>");
    out.endLine();
  }

  // A polyline with width as the screen fills it: its outline's pieces as one filled path, whose
  // non-zero rule joins them where they overlap, and its stretches of no width as lines.
  static void writeWidePolyline(SvgWriter& out, const PathRecord& path, const std::string& color) {
    const StrokeOutline outline = buildPolylineStrokeOutline(path.vertices, path.closed != 0);
    if (!outline.quads.empty()) {
      out.text("  <path d=\"");
      for (const std::array<Vec2, 4>& quad : outline.quads) {
        for (std::size_t i = 0; i < quad.size(); ++i)
          out.text(i == 0 ? "M " : "L ").point(quad[i], " ").text(" ");
        out.text("Z ");
      }
      out.text("\"").attribute("fill", color).attribute("stroke", "none");
      out.attribute("fill-rule", "nonzero").text("/>");
      out.endLine();
    }
    for (const std::array<Vec2, 2>& line : outline.lines)
      writeLine(out, line[0], line[1], color);
  }

  // The colour of a dimension's part of the colour index its dimension style gives it.
  std::string dimensionPartColor(const render::ResolvedEntityStyle& resolved, std::int32_t index,
                                 const std::string& color) const {
    if (index < 1 || index > 256) return color;
    return formatSvgColor(
        resolvedStyle(render::dimensionPartStyle(resolved.style, index, document_.layers)).rgb);
  }

  // A dimension as the screen draws it: its lines and arrowheads, and its value centred on the
  // text anchor at the dimension's text height, else the drawing's, each part in the colour its
  // dimension style gives it.
  void writeDimension(SvgWriter& out, const DimensionRecord& record,
                      const render::ResolvedEntityStyle& resolved, const std::string& color) const {
    const std::optional<DimensionGeometry> geometry = buildDimensionGeometry(record);
    if (!geometry || geometry->valid == 0) return;
    const DimensionMetadata& meta = record.metadata;
    const std::string lineColor = dimensionPartColor(resolved, meta.dimLineColor, color);
    const std::string extensionColor = dimensionPartColor(resolved, meta.extLineColor, color);
    for (std::size_t i = 0; i < geometry->segments.size(); ++i) {
      const bool extension =
          i < geometry->kinds.size() && geometry->kinds[i] == kDimensionSegmentExtension;
      writeLine(out, geometry->segments[i].first, geometry->segments[i].second,
                extension ? extensionColor : lineColor);
    }
    for (const std::vector<Vec2>& fill : geometry->fills) {
      out.text("  <polygon points=\"");
      for (const Vec2& point : fill)
        out.point(point, ",").text(" ");
      out.text("\"").attribute("fill", lineColor).attribute("stroke", "none").text("/>");
      out.endLine();
    }
    TextRecord text;
    text.text = dimensionText(record, static_cast<std::int32_t>(document_.dimStyle.precision));
    if (text.text.empty()) return;
    text.rotation = geometry->textAngle;
    text.height =
        record.metadata.textHeight > 0.0 ? record.metadata.textHeight : document_.textHeight;
    text.position = dimensionTextStart(*geometry, text.text, text.height);
    writeText(out, text, dimensionPartColor(resolved, meta.textColor, color));
  }

  // One element per line as the screen lays the text out: the program's font face, its
  // capitals the text height. The y axis is already flipped by the negated coordinates, so the text
  // turns the other way round and needs no mirror of its own; dy carries the baseline's offset from
  // the insertion point, which the import does not read, so a text comes back at its anchor.
  // A width factor or an oblique angle adds a matrix in the text's own axes (x along the baseline,
  // y down its lines): distances along the baseline scale by the width factor, and each row moves
  // forward by its height above the insertion point's row times the oblique angle's tangent, so
  // the lines below the first move back.
  static void writeText(SvgWriter& out, const TextRecord& text, const std::string& color) {
    const double height = text.height;
    const bool wraps = text.isMText != 0 && text.boxWidth > 0.0 && height > 1e-18;
    const std::vector<SvgTextLine> lines =
        svgTextLines(text.text, text.isMText != 0, wraps ? text.boxWidth / height : 0.0,
                     text.lineSpacing, text.lineAlignment);
    if (lines.empty()) return;
    const double widthFactor = drawnWidthFactor(text.slant.widthFactor);
    const double lean = drawnObliqueLean(text.slant.obliqueAngle);
    const double c = std::cos(text.rotation);
    const double s = std::sin(text.rotation);
    const double firstDown = lines.front().down;
    for (const SvgTextLine& line : lines) {
      const double below = (line.down - firstDown) * height;
      const double along = widthFactor * (line.x * height - lean * below);
      const Vec2 anchor{text.position.x + along * c + below * s,
                        text.position.y + along * s - below * c};
      out.text("  <text transform=\"translate(").point(anchor, " ").text(") rotate(");
      out.number(-text.rotation * 180.0 / std::numbers::pi).text(")");
      if (widthFactor != 1.0 || lean != 0.0) {
        const double shear = lean == 0.0 ? 0.0 : -widthFactor * lean;  // not "-0"
        out.text(" matrix(").number(widthFactor).text(" 0 ").number(shear).text(" 1 0 0)");
      }
      out.text("\"");
      out.attribute("x", "0").attribute("y", "0").numberAttribute("dy", firstDown * height);
      out.attribute("font-family", kSvgTextFontFamily)
          .numberAttribute("font-size", height * kEmsPerTextHeight);
      out.attribute("fill", color)
          .text(">")
          .text(escapeXmlText(xmlCharacters(line.text)))
          .text("</text>");
      out.endLine();
    }
  }

  // A surface as the PDF plots it: a pattern hatch as its outline and pattern lines, a face or a
  // region as its edges, an OLE frame as its outline, a hidden wipeout not at all, and any other
  // kind filled by the one fill rule of every output.
  void writeSurface(SvgWriter& out, std::uint64_t id, const render::ResolvedEntityStyle& resolved) {
    const std::string color = formatSvgColor(resolved.rgb);
    const SurfaceMaterial material = store_.findSurfaceHatch(id).value_or(SurfaceMaterial{});
    std::vector<std::span<const Vec2>> loops;
    for (std::uint32_t loop = 0; loop < store_.surfaceLoopCount(id); ++loop) {
      const std::span<const Vec2> points = store_.surfaceLoopPoints(id, loop);
      if (!points.empty()) loops.push_back(points);
    }
    switch (material.kind) {
      case kMaterialHiddenWipeout:
        return;
      case kMaterialRegionEdges:
      case kMaterialFace:
        writeEdges(out, id, loops, material.kind == kMaterialFace, color);
        return;
      case kMaterialOleFrame:
      case kMaterialPatternHatch:
        writeOutline(out, loops, resolved, color);
        if (material.kind == kMaterialOleFrame) return;
        for (const HatchSegment& segment :
             hatchPatternSegments(store_.surfaceLoops(id), material, nullptr, kMaxPatternSegments))
          writeLine(out, segment.start, segment.end, color);
        return;
      default:
        break;
    }
    const SurfaceFill fill = surfaceFill(material, resolved.style);
    out.text("  <path d=\"");
    for (const std::span<const Vec2> points : loops) {
      for (std::size_t i = 0; i < points.size(); ++i)
        out.text(i == 0 ? "M " : "L ").point(points[i], " ").text(" ");
      out.text("Z ");
    }
    out.text("\"");
    // A shown wipeout masks what lies under it with the paper, not with a plotted colour.
    out.attribute("fill", formatSvgColor(material.kind == kMaterialVisibleWipeout
                                             ? kPaperColour
                                             : fillColorOf(fill.color, resolved)));
    out.attribute("stroke", "none").attribute("fill-rule", fill.nonZero ? "nonzero" : "evenodd");
    out.numberAttribute("fill-opacity", fill.opacity).text("/>");
    out.endLine();
  }

  // Each loop closed, in the entity's linetype, each starting its pattern afresh.
  static void writeOutline(SvgWriter& out, std::span<const std::span<const Vec2>> loops,
                           const render::ResolvedEntityStyle& resolved, const std::string& color) {
    if (loops.empty()) return;
    if (dashed(resolved)) {
      writeDashedStroke(out, loops, true, resolved, color);
      return;
    }
    out.text("  <path d=\"");
    for (const std::span<const Vec2> points : loops) {
      for (std::size_t i = 0; i < points.size(); ++i)
        out.text(i == 0 ? "M " : "L ").point(points[i], " ").text(" ");
      out.text("Z ");
    }
    out.text("\"").attribute("stroke", color).attribute("fill", "none").text("/>");
    out.endLine();
  }

  // The edges of a region, or the visible edges of a face.
  void writeEdges(SvgWriter& out, std::uint64_t id, std::span<const std::span<const Vec2>> loops,
                  bool face, const std::string& color) const {
    const std::uint32_t hidden = face ? faceInvisibleEdgeMask(store_.cadSource(id).get()) : 0;
    for (const std::span<const Vec2> points : loops) {
      for (std::size_t i = 0; i < points.size(); ++i) {
        // The closing edge of a triangle carries the fourth edge's flag.
        const std::size_t bit = points.size() == 3 && i == 2 ? 3 : i;
        if (bit < 32 && (hidden >> bit & 1u) != 0) continue;
        writeLine(out, points[i], points[(i + 1) % points.size()], color);
      }
    }
  }

  const Document& document_;
  // The drawing's entities and the copies of block content the page and the groups show.
  GeometryStore store_;
  bool visibleOnly_;
  bool plottableOnly_;
  SvgBlockGroups blocks_;
  SvgPartList pageParts_;
  // The definition of the group being written, 0 on the page.
  std::uint32_t writingDefinition_ = 0;
  Aabb2 bounds_;
  bool keepsPoints_ = false;
  // The width of every stroke.
  double hairline_ = 0.0;
  // The drawing's height, which sizes relative to the view (a point's figure) take.
  double viewHeight_ = 0.0;
  // The page in drawing coordinates, known once the kept entities are bounded.
  Aabb2 page_;
  std::optional<EntityStyle> lastStyle_;
  render::ResolvedEntityStyle lastResolved_;
  std::string lastColor_;
};

void exportInto(const Document& document, const std::filesystem::path& target,
                std::uint16_t options, std::uint64_t maxBytes) {
  // An imported DWG keeps its entities in the semantic store until promoted.
  std::optional<Document> promoted;
  if (document.semanticStore) {
    promoted.emplace(document);
    std::string reason;
    if (!promoted->promoteDwgSemanticGraph(&reason, {})) throw std::runtime_error(reason);
  }
  SvgExport drawing(promoted ? *promoted : document, options, maxBytes);
  // Written once to nowhere first, so that a file past the limit is refused before any of it
  // reaches the disk.
  SvgWriter counted = SvgWriter::counting(maxBytes);
  drawing.write(counted);

  std::filesystem::path stagedPath;
  platform::FileDescriptor file;
  if (!createStagedOutputFile(target, ".svg.tmp", &stagedPath, &file))
    failExport("Cannot create SVG output");
  StagedFileGuard staged(std::move(stagedPath));
  SvgWriter out(file.get());
  drawing.write(out);
  if (!platform::applyDefaultFileMode(file.get()) || !platform::syncDescriptor(file.get()) ||
      !file.close())
    failExport("Cannot flush SVG output");
  if (!platform::moveDurably(staged.path(), target, platform::MoveMode::kReplaceExisting))
    failExport("Cannot commit SVG output");
  staged.clear();
}

}  // namespace

std::string formatSvgColor(std::uint32_t rgb) {
  static constexpr char kDigits[] = "0123456789ABCDEF";
  std::string text = "#";
  for (int shift = 20; shift >= 0; shift -= 4)
    text += kDigits[(rgb >> shift) & 0xF];
  return text;
}

bool exportSvgFile(const Document& document, const std::filesystem::path& target,
                   std::uint16_t options, std::string* error, std::uint64_t maxBytes) {
  try {
    exportInto(document, target, options, maxBytes);
    return true;
  } catch (const std::exception& failure) {
    if (error) *error = failure.what();
    return false;
  }
}

}  // namespace kv
