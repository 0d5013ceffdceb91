// The SVG export: kept entities and their bounds, then the file written element by element.
#include "exchange/svg/svg_export.h"

#include <algorithm>
#include <array>
#include <charconv>
#include <cmath>
#include <exception>
#include <numbers>
#include <optional>
#include <span>
#include <stdexcept>
#include <string_view>
#include <utility>
#include <vector>

#include "core/dimension/dimension_geometry.h"
#include "core/geometry/aabb2.h"
#include "core/hatch/hatch_segments.h"
#include "core/io/staged_output_path.h"
#include "core/polygon/ray_box_clip.h"
#include "core/polygon/stroke_outline.h"
#include "core/product/product_version.h"
#include "core/store/entity_records.h"
#include "core/store/entity_style.h"
#include "core/store/surface_material.h"
#include "core/text/drawn_text_slant.h"
#include "core/text/text_block_lines.h"
#include "document/document.h"
#include "document/flatten_document.h"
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
constexpr std::uint64_t kMaxPatternSegments = 250000;
constexpr std::size_t kWriteChunkBytes = 1 << 20;
// Numbers carry twelve significant digits; a whole number below this has no more.
constexpr double kWholeDigitsLimit = 1e12;
// Strokes are hairlines, as the screen draws them: a thousandth of the drawing's larger side, one
// pixel when the whole drawing is shown a thousand pixels across. Lineweights stay with the
// plot-style table.
constexpr double kHairlineShare = 1e-3;
// A point is a disc of this radius.
constexpr double kPointRadius = 0.5;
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

// The bytes of the file, written to the staged file a chunk at a time.
class SvgWriter {
 public:
  explicit SvgWriter(int fd) : fd_(fd) {}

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
    if (out_.size() >= kWriteChunkBytes) flush();
  }
  void flush() {
    if (!platform::writeAll(fd_, out_.data(), out_.size())) failExport("Cannot flush SVG output");
    out_.clear();
  }

 private:
  int fd_;
  std::string out_;
  Vec2 origin_;
};

class SvgExport {
 public:
  SvgExport(const Document& document, std::uint16_t options)
      : document_(document), store_(flattenDocument(document)) {
    keepEntities(options);
  }

  void write(SvgWriter& out) {
    const double drawingWidth = std::max(bounds_.maxX - bounds_.minX, kMinExtent);
    const double drawingHeight = std::max(bounds_.maxY - bounds_.minY, kMinExtent);
    if (!std::isfinite(drawingWidth) || !std::isfinite(drawingHeight) ||
        std::abs(bounds_.minX) > kMaxExportRange || std::abs(bounds_.minY) > kMaxExportRange ||
        drawingWidth > kMaxExportRange || drawingHeight > kMaxExportRange)
      failExport("Drawing bounds exceed safe SVG export range");
    const double strokeWidth = std::max(drawingWidth, drawingHeight) * kHairlineShare;
    hairline_ = strokeWidth;
    // The page reaches half a stroke past the drawing, so that its outermost lines show whole
    // and a drawing of one straight line still has a page to show it on; with points, as far as
    // their discs reach.
    const double margin =
        keepsPoints_ ? std::max(kPointRadius, strokeWidth / 2.0) : strokeWidth / 2.0;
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
    for (const KeptEntity& entity : kept_)
      writeEntity(out, entity);
    out.text("</svg>");
    out.endLine();
    out.flush();
  }

 private:
  void keepEntities(std::uint16_t options) {
    const bool visibleOnly = (options & 0x00FF) != 0;
    const bool plottableOnly = (options & 0xFF00) != 0;
    const std::vector<std::uint64_t> ids(store_.entityIds().begin(), store_.entityIds().end());
    for (const std::uint64_t id : ids) {
      const EntityStyle style = store_.entityStyleOrDefault(id);
      const LayerRecord* layer =
          document_.layers.findById(static_cast<std::uint32_t>(style.layerId));
      if (visibleOnly && (!layer || !layer->isOn)) continue;
      if (plottableOnly && (!layer || !layer->isOn || layer->isFrozen || !layer->isPlottable))
        continue;
      const Aabb2 box = pageExtentOf(id);
      if (!(box.maxX >= box.minX && box.maxY >= box.minY)) continue;
      bounds_.include(box);
      keepsPoints_ =
          keepsPoints_ || store_.entityKind(id) == static_cast<std::uint8_t>(EntityKind::kPoint);
      kept_.push_back({id, style});
    }
    if (kept_.empty()) failExport("No visible/plottable geometry to export");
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
  std::uint32_t fillColorOf(const SurfaceMaterial& hatch,
                            const render::ResolvedEntityStyle& resolved) const {
    return resolvePlotFillColor(hatch.color, resolved.style, document_.plotStyles.entries.data(),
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

  // A lineweight plots at its width on the 1:1 page, never thinner than the hairline every other
  // stroke has.
  void writeEntity(SvgWriter& out, const KeptEntity& entity) {
    // Entities of one style come in runs: the last style's resolution and colour are kept.
    if (!lastStyle_ || !(*lastStyle_ == entity.style)) {
      lastResolved_ = resolvedStyle(entity.style);
      lastColor_ = formatSvgColor(lastResolved_.rgb);
      lastStyle_ = entity.style;
    }
    const bool weighted = lastResolved_.plotLineweightMm > hairline_;
    if (weighted) {
      out.text("  <g").numberAttribute("stroke-width", lastResolved_.plotLineweightMm).text(">");
      out.endLine();
    }
    writeShape(out, entity.id, lastResolved_, lastColor_);
    if (weighted) {
      out.text("  </g>");
      out.endLine();
    }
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
      case EntityKind::kPoint: {
        const PointRecord point = *store_.findPoint(id);
        out.text("  <circle").xAttribute("cx", point.position.x);
        out.yAttribute("cy", point.position.y).numberAttribute("r", kPointRadius);
        out.attribute("fill", color).text("/>");
        out.endLine();
        return;
      }
      case EntityKind::kText:
        writeText(out, *store_.textRecord(id), color);
        return;
      case EntityKind::kDimension:
        writeDimension(out, *store_.findDimension(id), color);
        return;
      default:
        return;  // legacy hatches only widen the bounds
    }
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

  // A dimension as the screen draws it: its lines and arrowheads, and its value centred on the
  // text anchor at the dimension's text height, else the drawing's.
  void writeDimension(SvgWriter& out, const DimensionRecord& record,
                      const std::string& color) const {
    const std::optional<DimensionGeometry> geometry = buildDimensionGeometry(record);
    if (!geometry || geometry->valid == 0) return;
    for (const auto& [a, b] : geometry->segments)
      writeLine(out, a, b, color);
    TextRecord text;
    text.text = dimensionText(record, static_cast<std::int32_t>(document_.dimStyle.precision));
    if (text.text.empty()) return;
    text.rotation = geometry->textAngle;
    text.height =
        record.metadata.textHeight > 0.0 ? record.metadata.textHeight : document_.textHeight;
    text.position = dimensionTextStart(*geometry, text.text, text.height);
    writeText(out, text, color);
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

  void writeSurface(SvgWriter& out, std::uint64_t id, const render::ResolvedEntityStyle& resolved) {
    const std::string color = formatSvgColor(resolved.rgb);
    const SurfaceMaterial* hatch = store_.surfaceHatch(id);
    if (hatch && hatch->kind == kMaterialHiddenWipeout) return;
    const bool pattern = hatch && hatch->kind == kMaterialPatternHatch;
    out.text("  <path d=\"");
    for (std::uint32_t loop = 0; loop < store_.surfaceLoopCount(id); ++loop) {
      const std::span<const Vec2> points = store_.surfaceLoopPoints(id, loop);
      if (points.empty()) continue;
      for (std::size_t i = 0; i < points.size(); ++i)
        out.text(i == 0 ? "M " : "L ").point(points[i], " ").text(" ");
      out.text("Z ");
    }
    out.text("\"");
    // A shown wipeout masks what lies under it with the paper, not with a plotted colour.
    const bool wipeout = hatch && hatch->kind == kMaterialVisibleWipeout;
    out.attribute("fill", pattern   ? "none"
                          : wipeout ? formatSvgColor(kPaperColour)
                          : hatch   ? formatSvgColor(fillColorOf(*hatch, resolved))
                                    : color);
    // A dashed outline follows as a stroke of its own, each loop starting its pattern afresh.
    const bool dashedOutline = dashed(resolved);
    out.attribute("stroke", dashedOutline ? "none" : color).attribute("fill-rule", "evenodd");
    out.numberAttribute("fill-opacity",
                        pattern || !hatch ? 1.0 : std::clamp(hatch->opacity, 0.0, 1.0));
    out.text("/>");
    out.endLine();
    if (dashedOutline) {
      std::vector<std::span<const Vec2>> loops;
      for (std::uint32_t loop = 0; loop < store_.surfaceLoopCount(id); ++loop)
        loops.push_back(store_.surfaceLoopPoints(id, loop));
      writeDashedStroke(out, loops, true, resolved, color);
    }
    if (!pattern) return;
    for (const HatchSegment& segment :
         hatchPatternSegments(store_.surfaceLoops(id), *hatch, nullptr, kMaxPatternSegments))
      writeLine(out, segment.start, segment.end, color);
  }

  const Document& document_;
  GeometryStore store_;
  Aabb2 bounds_;
  bool keepsPoints_ = false;
  // The width of every stroke without a lineweight of its own.
  double hairline_ = 0.0;
  std::vector<KeptEntity> kept_;
  // The page in drawing coordinates, known once the kept entities are bounded.
  Aabb2 page_;
  std::optional<EntityStyle> lastStyle_;
  render::ResolvedEntityStyle lastResolved_;
  std::string lastColor_;
};

void exportInto(const Document& document, const std::filesystem::path& target,
                std::uint16_t options) {
  // An imported DWG keeps its entities in the semantic store until promoted.
  std::optional<Document> promoted;
  if (document.semanticStore) {
    promoted.emplace(document);
    std::string reason;
    if (!promoted->promoteDwgSemanticGraph(&reason, {})) throw std::runtime_error(reason);
  }
  SvgExport drawing(promoted ? *promoted : document, options);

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
                   std::uint16_t options, std::string* error) {
  try {
    exportInto(document, target, options);
    return true;
  } catch (const std::exception& failure) {
    if (error) *error = failure.what();
    return false;
  }
}

}  // namespace kv
