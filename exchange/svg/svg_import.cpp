// The SVG import: a geometry walk and a text walk over the <use>-expanded file, both on a scratch
// copy of the drawing that replaces the caller's drawing only when everything succeeded.
#include "exchange/svg/svg_import.h"

#include <algorithm>
#include <array>
#include <cctype>
#include <cmath>
#include <exception>
#include <numbers>
#include <optional>
#include <stdexcept>
#include <utility>
#include <vector>

#include "core/layers/layer_table.h"
#include "core/store/entity_records.h"
#include "core/store/entity_style.h"
#include "core/text/text_block_lines.h"
#include "document/document.h"
#include "exchange/svg/curve_prototype.h"
#include "exchange/svg/svg_path_data.h"
#include "exchange/svg/svg_safety.h"
#include "exchange/svg/svg_tokenizer.h"
#include "exchange/svg/svg_use_expansion.h"
#include "exchange/svg/svg_viewport.h"
#include "platform/fs/bounded_file_read.h"

namespace kv {
namespace {

// Reads an SVG file and turns its shapes and texts into drawing entities. importInto loads and
// expands the file, then hands the same expanded text to SvgImport twice, so texts are stored
// after all shapes. Each pass runs its own SvgFrameStack, which derives the transform, style and
// skip state of a start tag from the frame above it. The passes share the entity counter and the
// id lists that later become the selection. A failure is thrown from wherever it is found and
// caught in importSvgFile, so the helpers undo nothing: the scratch copy is simply dropped.
constexpr int kEllipseSamples = 96;
constexpr double kMaxTextHeightMm = 1e12;
constexpr std::uint32_t kMaxLayerSuffix = 9999;

[[noreturn]] void failImport(const std::string& message) {
  throw std::runtime_error(message);
}

std::string readSvgBytes(const std::filesystem::path& path) {
  std::string bytes;
  switch (platform::readRegularFile(path, kMaxSvgImportBytes, &bytes)) {
    case platform::BoundedReadResult::kRead:
      break;
    // failImport never returns, so the cases below need no break and cannot fall through into each
    // other.
    case platform::BoundedReadResult::kCannotOpen:
      failImport("SVG file not found");
    case platform::BoundedReadResult::kNotRegular:
      failImport(platform::notRegularFileMessage(path));
    case platform::BoundedReadResult::kTooLarge:
      failImport("SVG exceeds safe import size limit");
    case platform::BoundedReadResult::kReadFailed:
      failImport("Cannot read SVG file");
  }
  if (bytes.empty()) failImport("SVG exceeds safe import size limit");
  return bytes;
}

// Scans the whole file, so the sequence is found wherever it stands, even inside a comment or
// character data.
bool containsDoctype(std::string_view bytes) {
  constexpr std::string_view kDoctype = "<!doctype";
  if (bytes.size() < kDoctype.size()) return false;
  return std::search(bytes.begin(), bytes.end(), kDoctype.begin(), kDoctype.end(),
                     [](char a, char b) {
                       // Only the file's byte is lowered, which is why the pattern itself must
                       // stay lower-case. The cast keeps bytes from 0x80 up from reaching tolower
                       // as negative values, which would be undefined.
                       return std::tolower(static_cast<unsigned char>(a)) == b;
                     }) != bytes.end();
}

std::optional<double> length(const SvgAttributeMap& attributes, const std::string& name,
                             double defaultPx = 0.0) {
  return svgLengthToPx(attributes, name, defaultPx);
}

// The lengths named, all valid, else the message.
template <std::size_t N>
std::array<double, N> lengths(const SvgAttributeMap& attributes,
                              const std::array<const char*, N>& names, const char* message) {
  std::array<double, N> values{};
  for (std::size_t i = 0; i < N; ++i) {
    const std::optional<double> value = length(attributes, names[i]);
    if (!value) failImport(message);
    values[i] = *value;
  }
  return values;
}

// What both walks share: the frame stack and the frame of each start tag.
class SvgFrameStack {
 public:
  SvgFrameStack(SvgImportReport& report, bool counting) : report_(report), counting_(counting) {}

  // Validates the start tag. The first one is the root: its viewport and frame are entered
  // here and no frame is returned for it.
  std::optional<SvgElementFrame> startTag(const SvgToken& tag) {
    validateSvgElement(tag);
    // Trimming at every start tag keeps the list bounded during the walk. The tag being handled
    // can still push it slightly over, so importInto trims once more at the end.
    if (report_.warnings.size() > kMaxSvgImportWarnings)
      report_.warnings.resize(kMaxSvgImportWarnings);
    if (!rootSeen_) {
      enterRoot(tag);
      return std::nullopt;
    }
    return childFrame(tag);
  }

  // The root: its viewport, and its frame unless it closes itself.
  void enterRoot(const SvgToken& root) {
    if (root.name != "svg") failImport("SVG root element is required");
    rootSeen_ = true;
    viewport_ = svgViewportTransform(root.attributes, report_);
    if (root.selfClosing) return;
    // The root frame starts with an identity matrix because the viewport is kept apart and applied
    // in toMm. Putting it here as well would apply the scaling to millimetres twice.
    frames_.push_back({"svg", SvgMatrix{},
                       resolveSvgStyle(SvgStyle{}, root.attributes, report_.warnings), false});
  }

  // Transform and style are resolved before the skip decision, so a malformed value fails the
  // import even where nothing is drawn.
  SvgElementFrame childFrame(const SvgToken& tag) {
    const SvgElementFrame parent = frames_.empty() ? SvgElementFrame{} : frames_.back();
    const auto transform = tag.attributes.find("transform");
    const SvgMatrix local =
        transform == tag.attributes.end() ? SvgMatrix{} : parseSvgTransform(transform->second);
    SvgElementFrame frame{tag.name, multiplySvgMatrix(parent.ctm, local),
                          resolveSvgStyle(parent.style, tag.attributes, report_.warnings), false};
    // An inherited skip is tested first so that a skipped subtree counts once: a <defs> holding
    // three paths adds 1 to skippedElements, not 4, and raises no warning for unsupported elements
    // inside it.
    if (parent.skip) {
      frame.skip = true;
    } else if (isSvgNonRenderedElement(tag.name)) {
      frame.skip = true;
      if (counting_) ++report_.skippedElements;
    } else if (!isSvgSupportedElement(tag.name)) {
      frame.skip = true;
      if (counting_) {
        ++report_.skippedElements;
        report_.warnings.push_back("Unsupported SVG element skipped: <" + tag.name + ">");
      }
    }
    // The frame is only built here. The walk pushes it, and only for a tag that does not close
    // itself, because no end tag would come to pop it.
    return frame;
  }

  // The element's own transform into millimetres.
  SvgMatrix toMm(const SvgElementFrame& frame) const {
    // A point passes through the element's own transform first, then its ancestors', and the
    // viewport last.
    return multiplySvgMatrix(viewport_.toMm, frame.ctm);
  }

  bool rootSeen() const { return rootSeen_; }
  std::vector<SvgElementFrame>& frames() { return frames_; }

 private:
  SvgImportReport& report_;
  bool counting_;
  bool rootSeen_ = false;
  SvgViewport viewport_;
  std::vector<SvgElementFrame> frames_;
};

class SvgImport {
 public:
  SvgImport(Document& scratch, const EntityStyle& base, std::string fileName,
            SvgImportReport& report)
      : scratch_(scratch), base_(base), fileName_(std::move(fileName)), report_(report) {}

  // Stores every shape and does the checks on structure. It also validates text origins, though
  // the texts themselves wait for textWalk.
  void geometryWalk(std::string_view text) {
    SvgTokenizer tokenizer(text);
    SvgFrameStack stack(report_, true);
    for (SvgToken token = tokenizer.next(); token.kind != SvgTokenKind::End;
         token = tokenizer.next()) {
      if (token.kind == SvgTokenKind::StartTag) {
        std::optional<SvgElementFrame> started = stack.startTag(token);
        // Nothing is left to do for the root: enterRoot has already pushed its frame if an end tag
        // is to follow.
        if (!started) continue;
        SvgElementFrame& frame = *started;
        // Groups store nothing themselves; they act only through the transform and style their
        // children inherit.
        if (!frame.skip && frame.name != "g" && frame.name != "svg")
          addGeometry(token.attributes, frame, stack.toMm(frame));
        // Checked after each element rather than each entity, so a path with many subpaths may
        // pass the limit before the import stops. Exactly 200000 entities are still accepted.
        checkEntityBudget();
        if (!token.selfClosing) stack.frames().push_back(std::move(frame));
      } else if (token.kind == SvgTokenKind::EndTag) {
        // An end tag must match the innermost open element, so "<g><path></g>" fails here instead
        // of popping the wrong frame and giving later elements a wrong transform.
        if (stack.frames().empty() || stack.frames().back().name != token.name)
          failImport("Mismatched SVG closing tag: " + token.name);
        stack.frames().pop_back();
      }
    }
    if (!stack.frames().empty())
      failImport("Unclosed SVG element: <" + stack.frames().back().name + ">");
    if (!stack.rootSeen()) failImport("SVG root element missing");
  }

  void textWalk(std::string_view text) {
    // The second pass resolves the same viewport and styles again, so its warnings go to a
    // throwaway report. With the real one, each would be listed twice.
    SvgImportReport unused;
    SvgFrameStack stack(unused, false);
    SvgTokenizer tokenizer(text);
    for (SvgToken token = tokenizer.next(); token.kind != SvgTokenKind::End;
         token = tokenizer.next()) {
      std::vector<SvgElementFrame>& frames = stack.frames();
      if (token.kind == SvgTokenKind::StartTag) {
        std::optional<SvgElementFrame> started = stack.startTag(token);
        if (!started) continue;
        SvgElementFrame& frame = *started;
        if (frame.name == "text" && !frame.skip && !token.selfClosing)
          openText(token.attributes, frame, stack.toMm(frame));
        if (!token.selfClosing) frames.push_back(std::move(frame));
      } else if (token.kind == SvgTokenKind::Text) {
        // Character data is collected while the innermost frame is drawn. For
        // "<text>A<title>B</title>C</text>" the title's frame is skipped, and the content becomes
        // "AC".
        if (text_ && !frames.empty() && !frames.back().skip) text_->content += token.text;
      } else if (token.kind == SvgTokenKind::EndTag) {
        if (frames.empty() || frames.back().name != token.name)
          failImport("Mismatched SVG closing tag during text import: " + token.name);
        // The skip test mirrors the one at the start tag: a skipped <text> never opened a text, so
        // its end tag must not close one.
        if (token.name == "text" && text_ && !frames.back().skip) closeText();
        frames.pop_back();
      }
    }
    // Texts add to the same counter as the shapes, so the limit covers both walks together.
    checkEntityBudget();
    if (!stack.frames().empty()) failImport("Unclosed SVG element during text import");
  }

  const std::vector<std::uint64_t>& entities() const { return entities_; }
  const std::vector<std::uint64_t>& instances() const { return instances_; }

 private:
  // A text between its start and end tags. Position and height are already in millimetres, while
  // the content stays raw until closeText trims it.
  struct OpenText {
    Vec2 anchor;
    double height = 0.0;
    double rotation = 0.0;
    std::uint32_t color = 0;
    std::string content;
  };

  void checkEntityBudget() const {
    if (report_.entities > kMaxSvgImportEntities) failImport("SVG entity budget exceeded");
  }

  // Only the colour differs between elements; the layer and the remaining style come from the base
  // that importInto prepared.
  EntityStyle styleOf(const SvgElementFrame& frame) const {
    EntityStyle style = base_;
    style.color = frame.style.entityColor(base_.color);
    return style;
  }

  void addGeometry(const SvgAttributeMap& attributes, const SvgElementFrame& frame,
                   const SvgMatrix& toMm) {
    const std::string& name = frame.name;
    const EntityStyle style = styleOf(frame);
    if (name == "line") {
      const auto [x1, y1, x2, y2] =
          lengths<4>(attributes, {"x1", "y1", "x2", "y2"}, "Invalid SVG line");
      Vec2 end = transformSvgPoint(toMm, {x2, y2});
      Vec2 start = transformSvgPoint(toMm, {x1, y1});
      entities_.push_back(scratch_.store.addLine(start, end, style));
      ++report_.entities;
    } else if (name == "polyline" || name == "polygon") {
      const auto points = attributes.find("points");
      if (points == attributes.end()) failImport("SVG points attribute missing");
      const std::vector<double> numbers = parseSvgNumberList(points->second);
      // Two points are the minimum, and coordinates must pair up: "0,0 5,5" gives four numbers and
      // passes, while a fifth number fails the whole import.
      if (numbers.size() < 4 || numbers.size() % 2 != 0) failImport("Invalid SVG points");
      std::vector<Vec2> subpath;
      for (std::size_t i = 0; i < numbers.size(); i += 2)
        subpath.push_back({numbers[i], numbers[i + 1]});
      storeSubpath(subpath, name == "polygon", EntityKind::kPolyline, style, toMm);
    } else if (name == "rect") {
      const auto [x, y, w, h] =
          lengths<4>(attributes, {"x", "y", "width", "height"}, "Invalid SVG rect");
      // Written as negated comparisons so that a NaN size is refused along with zero and negative
      // ones.
      if (!(w > 0.0) || !(h > 0.0)) failImport("Invalid SVG rect");
      if (attributes.contains("rx") || attributes.contains("ry"))
        report_.warnings.emplace_back("Rounded SVG rect imported as a sharp-corner polyline.");
      // The corners are built in the element's own units and mapped one by one in storeSubpath, so
      // a rotated or skewed rectangle keeps its true shape.
      storeSubpath({{x, y}, {x + w, y}, {x + w, y + h}, {x, y + h}}, true, EntityKind::kPolyline,
                   style, toMm);
    } else if (name == "circle" || name == "ellipse") {
      addEllipse(attributes, name == "circle", style, toMm);
    } else if (name == "path") {
      const auto data = attributes.find("d");
      if (data == attributes.end()) failImport("SVG path d attribute missing");
      for (const SvgSubpath& subpath : parseSvgPathData(data->second))
        storeSubpath(subpath.points, subpath.closed, EntityKind::kCurve, style, toMm);
    } else if (name == "text") {
      // Nothing is stored here. The check makes a bad origin fail the import even for a
      // self-closing <text>, which textWalk never opens.
      if (!length(attributes, "x") || !length(attributes, "y"))
        failImport("Invalid SVG text origin");
    }
  }

  void addEllipse(const SvgAttributeMap& attributes, bool circle, const EntityStyle& style,
                  const SvgMatrix& toMm) {
    const auto [cx, cy] = lengths<2>(attributes, {"cx", "cy"}, "Invalid SVG ellipse center");
    double rx = 0.0;
    double ry = 0.0;
    if (circle) {
      const std::optional<double> r = length(attributes, "r");
      if (!r || !(*r > 0.0)) failImport("Invalid SVG circle");
      rx = ry = *r;
    } else {
      const std::optional<double> x = length(attributes, "rx");
      const std::optional<double> y = length(attributes, "ry");
      if (!x || !y || !(*x > 0.0) || !(*y > 0.0)) failImport("Invalid SVG ellipse");
      rx = *x;
      ry = *y;
    }
    std::vector<Vec2> points;
    points.reserve(kEllipseSamples);
    // 96 samples lie 3.75 degrees apart. The last is at 356.25 degrees, and the closed flag joins
    // it to the first, so the start point is not repeated. Sampling before the transform lets skew
    // and uneven scaling act on the points directly.
    for (int i = 0; i < kEllipseSamples; ++i) {
      const double angle = i * 2.0 * std::numbers::pi / kEllipseSamples;
      points.push_back({cx + rx * std::cos(angle), cy + ry * std::sin(angle)});
    }
    storeSubpath(points, true, EntityKind::kCurve, style, toMm);
    report_.warnings.emplace_back(
        "SVG circle/ellipse imported as sampled Curve; native analytic persistence is not "
        "available yet.");
  }

  void storeSubpath(const std::vector<Vec2>& points, bool closed, EntityKind kind,
                    const EntityStyle& style, const SvgMatrix& toMm) {
    // A subpath with a single point draws nothing and is dropped without an error; "M 5 5" on its
    // own ends here.
    if (points.size() < 2) return;
    // The total runs over the whole import and is tested before the mapped copy is allocated, so
    // many moderate paths are limited just like one huge path.
    pointsStored_ += points.size();
    if (pointsStored_ > kMaxSvgImportPoints) failImport("SVG point budget exceeded");
    std::vector<Vec2> mapped;
    mapped.reserve(points.size());
    for (const Vec2& point : points)
      mapped.push_back(transformSvgPoint(toMm, point));
    const std::uint64_t id = scratch_.store.addPath(mapped, closed, kind, style);
    // A curve is handed on to preserveCurvePrototype and is afterwards known by its instance, so
    // its id goes into instances_ and not into entities_. importInto selects the two lists
    // separately.
    if (kind == EntityKind::kCurve) {
      const std::optional<CurvePrototype> prototype = preserveCurvePrototype(
          scratch_, id, "SVG", "SVG:" + fileName_ + ":" + std::to_string(report_.curves + 1));
      if (!prototype) failImport("Cannot preserve SVG curve prototype");
      instances_.push_back(prototype->instanceId);
      ++report_.curves;
      ++report_.curvePrototypes;
    } else {
      entities_.push_back(id);
    }
    ++report_.entities;
    ++report_.paths;
  }

  void openText(const SvgAttributeMap& attributes, const SvgElementFrame& frame,
                const SvgMatrix& toMm) {
    const std::optional<double> x = length(attributes, "x");
    const std::optional<double> y = length(attributes, "y");
    if (!x || !y) failImport("Invalid SVG text origin");
    // A font size that cannot be read falls back to 16 instead of failing the import, unlike the
    // origin above.
    const double fontSize = length(attributes, "font-size", 16.0).value_or(16.0);
    // The font size is the em; a drawing's text height is the height of its capitals, measured
    // across the baseline: a transform that stretches the baseline (a width factor) or leans the
    // up direction along it (an oblique angle) makes the letters wider or slanted, not taller.
    const double baseline = std::hypot(toMm.a, toMm.b);
    // The determinant is the area of the mapped unit square; divided by the baseline's length, it
    // leaves the height across it. With a = 2 and d = 3 that is 6 / 2 = 3, and with a = 1, c =
    // 0.5, d = 1 the lean does not count and it stays 1. A collapsed baseline would divide by
    // zero, so the up vector's length is used instead.
    const double up = baseline > 0.0 ? std::abs(toMm.a * toMm.d - toMm.b * toMm.c) / baseline
                                     : std::hypot(toMm.c, toMm.d);
    const double height = std::max(0.1, fontSize * up * kCapHeightEms);
    if (!std::isfinite(height) || height > kMaxTextHeightMm)
      failImport("SVG text size exceeds safe CAD range");
    // The rotation is the direction of the mapped x axis, in radians: a = 0 and b = 2 give a
    // quarter turn. Since the matrix includes the viewport, the angle is already in drawing
    // coordinates.
    text_ = OpenText{transformSvgPoint(toMm, {*x, *y}),
                     height,
                     std::atan2(toMm.b, toMm.a),
                     frame.style.entityColor(base_.color),
                     {}};
  }

  void closeText() {
    const std::string_view content = trimSvgWhitespace(text_->content);
    // A text of nothing but whitespace adds no entity and is not counted.
    if (!content.empty()) {
      EntityStyle style = base_;
      style.color = text_->color;
      entities_.push_back(scratch_.store.addText(text_->anchor, std::string(content), text_->height,
                                                 text_->rotation, style, "", 0, 0.0, 1.2));
      ++report_.entities;
      ++report_.texts;
    }
    // Has to happen for an empty text too; otherwise character data after the end tag would still
    // be collected.
    text_.reset();
  }

  Document& scratch_;
  EntityStyle base_;
  std::string fileName_;
  SvgImportReport& report_;
  std::vector<std::uint64_t> entities_;
  std::vector<std::uint64_t> instances_;
  // Counted before mapping and never reset between elements.
  std::uint64_t pointsStored_ = 0;
  // Holds a value only from openText to closeText, which is how textWalk tells text content from
  // whitespace between elements.
  std::optional<OpenText> text_;
};

void importInto(Document& document, const std::filesystem::path& path, SvgImportReport* reportOut) {
  const std::string bytes = readSvgBytes(path);
  if (containsDoctype(bytes)) failImport("DOCTYPE is rejected by safe SVG import");
  // Filled locally and handed over after the commit, so a failed import leaves the caller's report
  // as it was.
  SvgImportReport report;
  const std::string expanded = expandSvgUses(bytes, report);

  Document scratch(document);
  // The copy brings the caller's selection along, which must go for the result to select only what
  // was added.
  scratch.clearSelection();
  const std::string layerName = uniqueSvgLayerName(scratch.layers, "SVG/" + path.stem().string());
  const std::optional<std::uint32_t> layer = scratch.layers.ensureLayer(layerName);
  if (!layer) failImport("Cannot create SVG import layer");
  EntityStyle base = scratch.defaultEntityStyle();
  base.layerId = static_cast<std::int32_t>(*layer);
  // With the by-layer flag still set, the entity would be marked as taking its layer's colour,
  // although styleOf gives each one its own.
  base.flags &= static_cast<std::uint16_t>(~kStyleColorByLayer);

  SvgImport import(scratch, base, path.filename().string(), report);
  import.geometryWalk(expanded);
  import.textWalk(expanded);
  if (report.warnings.size() > kMaxSvgImportWarnings) report.warnings.resize(kMaxSvgImportWarnings);
  // Ids collected in the scratch copy remain usable after the commit, because the whole document
  // is moved and not merged.
  scratch.setEntitySelection(import.entities());
  scratch.setInstanceSelection(import.instances());
  scratch.blocks.refreshAllDefinitionBounds(scratch);
  // The commit point. Every step that can refuse the file stands above it, so the caller's drawing
  // sees either the complete import or nothing.
  document = std::move(scratch);
  if (reportOut) *reportOut = std::move(report);
}

}  // namespace

// The comparison is exact and the list is lower-case, so names must arrive lowered: "clipPath"
// would not match. childFrame asks this before isSvgSupportedElement, which keeps these containers
// from raising a warning.
bool isSvgNonRenderedElement(std::string_view name) {
  static constexpr std::string_view kNames[] = {"title",    "desc", "metadata", "defs",   "symbol",
                                                "clippath", "mask", "pattern",  "marker", "filter"};
  return std::find(std::begin(kNames), std::end(kNames), name) != std::end(kNames);
}

// A name added here also needs a branch in addGeometry; without one the element would pass with
// neither an entity nor a warning.
bool isSvgSupportedElement(std::string_view name) {
  static constexpr std::string_view kNames[] = {"svg",  "g",      "line",    "polyline", "polygon",
                                                "rect", "circle", "ellipse", "path",     "text"};
  return std::find(std::begin(kNames), std::end(kNames), name) != std::end(kNames);
}

std::string uniqueSvgLayerName(const LayerTable& layers, const std::string& base) {
  if (!layers.findIdByName(base)) return base;
  // Numbering starts at 2 because the bare name counts as the first, so a second import of
  // plan.svg goes to "SVG/plan (2)" and does not mix with the earlier layer.
  for (std::uint32_t k = 2; k <= kMaxLayerSuffix; ++k) {
    std::string name = base + " (" + std::to_string(k) + ")";
    if (!layers.findIdByName(name)) return name;
  }
  return base + " imported";
}

bool importSvgFile(Document& document, const std::filesystem::path& path, SvgImportReport* report,
                   std::string* error) {
  try {
    importInto(document, path, report);
    return true;
  } catch (const std::exception& failure) {
    if (error) *error = failure.what();
    return false;
  }
}

}  // namespace kv
