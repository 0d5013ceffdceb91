// libFuzzer target for the DWG writer side: drawings built from the input (or the input read as a
// DXF file by the bridge's conversion) are written as R2000 files, refused by name or written
// whole; every written file must read back as a sound container with every object intact.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <exception>
#include <fstream>
#include <stdexcept>
#include <vector>

#include <unistd.h>
#include <filesystem>
#include <span>
#include <string>

#include "dwg/writer/dwg_drawing.h"
#include "dwg/writer/dwg_file_writer.h"
#include "dwg/writer/dxf_to_dwg.h"
#include "tests/dwg/support/dwg_container_check.h"

namespace {

using namespace kv::dwg;

// The input as a stream of choices; an exhausted stream gives zeros.
class Choices {
 public:
  Choices(const std::uint8_t* data, std::size_t size) : data_(data), size_(size) {}
  // Reading zero past the end keeps later draws defined, and a count taken as byte() % n becomes
  // 0, so a short input ends in empty lists instead of long ones.
  std::uint8_t byte() { return at_ < size_ ? data_[at_++] : 0; }
  bool empty() const { return at_ >= size_; }
  // One byte picks the case and up to two more give the size: bytes 3 and 14 yield 14 / 7.0 = 2.0.
  // An exhausted stream lands in case 0 and gives 0.0.
  double number() {
    switch (byte() % 6) {
      case 0:
        return 0.0;
      case 1:
        return 1.0;
      case 2:
        return -static_cast<double>(byte());
      case 3:
        return static_cast<double>(byte()) / 7.0;
      case 4:
        return 1e9 * byte();
      default:
        return static_cast<double>(byte() | (byte() << 8)) * 1e-3;
    }
  }
  // Braced initialisers run left to right, so x, y and z take their bytes in that order; z draws a
  // number only when its deciding byte is a multiple of 4.
  Point3 point() { return {number(), number(), byte() % 4 == 0 ? number() : 0.0}; }
  std::string text() {
    // Holds the empty text, ASCII, UTF-8 sequences of two, three and four bytes, and a lone 0xFF,
    // which is not valid UTF-8. The modulus below has to match the number of entries.
    static const char* const kTexts[] = {
        "", "A", "Walls", "\xEA\xB0\x80", "\xC3\xA9", "a\\Pb", "\xF0\x9F\x98\x80", "\xFF"};
    return kTexts[byte() % 8];
  }

 private:
  const std::uint8_t* data_;
  std::size_t size_;
  std::size_t at_ = 0;
};

// Call it only once e.knots and e.points are filled, because curve edges copy both.
HatchPath hatchPathFrom(Choices& c, const Entity& e) {
  HatchPath path;
  path.flags = c.byte() % 8;
  const int items = c.byte() % 4;
  for (int i = 0; i < items; ++i) {
    // The flags stay fixed during the loop, so a path holds either vertices or edges, not a
    // mixture.
    if (path.flags & 2) {
      path.vertices.push_back({c.point(), 0.0, 0.0, c.number()});
      continue;
    }
    HatchEdge edge;
    edge.kind = static_cast<HatchEdgeKind>(1 + c.byte() % 4);
    edge.first = c.point();
    edge.second = c.point();
    edge.radius = c.number();
    edge.startAngle = c.number();
    edge.endAngle = c.number();
    edge.counterClockwise = c.byte() & 1;
    // The degree is drawn apart from the knots and control points, so their counts need not fit
    // together: degree 3 with two points and one knot can occur.
    edge.degree = c.byte() % 4;
    edge.knots = e.knots;
    edge.controlPoints = e.points;
    if (c.byte() % 2) edge.weights.assign(edge.controlPoints.size(), c.number());
    path.edges.push_back(std::move(edge));
  }
  return path;
}

void addHatchFrom(Choices& c, Entity& e) {
  e.patternName = c.text();
  e.solidFill = c.byte() & 1;
  e.patternAngle = c.number();
  e.patternScale = c.number();
  const int paths = c.byte() % 3;
  for (int i = 0; i < paths; ++i)
    e.paths.push_back(hatchPathFrom(c, e));
  const int lines = c.byte() % 3;
  for (int i = 0; i < lines; ++i)
    e.patternLines.push_back({c.number(), c.point(), c.point(), e.knots});
  const int seeds = c.byte() % 3;
  for (int i = 0; i < seeds; ++i)
    e.seeds.push_back(c.point());
}

void addDimensionFrom(Choices& c, Entity& e) {
  // Returns before taking a byte, so for other kinds the stream stays where it was.
  if (e.kind != EntityKind::kDimension) return;
  e.dimensionKind = static_cast<DimensionKind>(c.byte() % 7);
  // Clears the low three bits: 0xFF becomes 248 and 7 becomes 0.
  e.dimensionFlags = static_cast<std::int16_t>(c.byte() & 0xF8);
  // Usually cuts or pads the list to the full point count; when the byte is a multiple of 4, the 0
  // to 5 points drawn earlier stay, so the writer also meets dimensions with a wrong count.
  if (c.byte() % 4 != 0) e.points.resize(kDimensionPointCount);
  e.textRotation = c.number();
  e.leaderLength = c.number();
  e.dimensionStyle = c.text();
}

// Fields are filled in a fixed order, mostly whatever the kind, so an entity may carry data
// foreign to its kind. depth is 0 for an entity of a block or space and 1 for an attribute of an
// insert.
Entity entityFrom(Choices& c, int depth) {
  Entity e(static_cast<EntityKind>(c.byte() % 23));
  e.layer = c.text();
  e.color = static_cast<std::int16_t>(c.byte());
  // The range is -3 to 252, which takes in the negative values DXF uses for default, by-block and
  // by-layer.
  e.lineweight = static_cast<std::int16_t>(c.byte()) - 3;
  e.linetype = c.byte() % 3 == 0 ? "DASHED" : "";
  const int points = c.byte() % 6;
  for (int i = 0; i < points; ++i)
    e.points.push_back(c.point());
  e.second = c.point();
  e.radius = c.number();
  e.startAngle = c.number();
  e.endAngle = c.number();
  const int vertices = c.byte() % 5;
  for (int i = 0; i < vertices; ++i)
    e.vertices.push_back({c.point(), c.number(), c.number(), c.number()});
  e.closed = c.byte() & 1;
  e.text = c.text();
  e.style = c.text();
  e.height = c.number();
  // "B0" is the name drawingFrom gives its first block. The name can still be dangling when no
  // block is made, and an entity inside B0 can insert B0 itself.
  e.block = c.byte() % 2 ? "B0" : c.text();
  e.scale = {c.number(), c.number(), 1.0};
  e.columns = static_cast<std::int16_t>(c.byte() % 3);
  e.rows = static_cast<std::int16_t>(c.byte() % 3);
  const int knots = c.byte() % 9;
  for (int i = 0; i < knots; ++i)
    e.knots.push_back(c.number());
  // Sized before addDimensionFrom may resize the points, so a dimension can end up with fewer or
  // more weights than points.
  if (c.byte() % 2) e.weights.assign(e.points.size(), 1.0);
  if (e.kind == EntityKind::kHatch) addHatchFrom(c, e);
  addDimensionFrom(c, e);
  if (c.byte() % 2) e.fitPoints = e.points;
  if (e.kind == EntityKind::kWipeout) e.pixelClip = e.points;
  const int faces = c.byte() % 3;
  for (int i = 0; i < faces; ++i) {
    // Gives -4 to 4, so zero and negative corners occur as well: byte 0 gives -4, 4 gives 0 and 8
    // gives 4.
    const auto corner = [&] { return static_cast<std::int16_t>(c.byte() % 9 - 4); };
    e.faces.push_back({corner(), corner(), corner(), corner()});
  }
  e.meshM = static_cast<std::int16_t>(c.byte() % 4);
  e.meshN = static_cast<std::int16_t>(c.byte() % 4);
  if (e.kind == EntityKind::kInsert && c.byte() % 3 == 0) {
    ClipBoundary clip;
    clip.polygon = e.points;
    clip.frontClip = c.byte() & 1;
    clip.frontDistance = c.number();
    if (c.byte() % 2) clip.inverseBlockTransform.assign(12, c.number());
    e.clip = std::make_shared<const ClipBoundary>(std::move(clip));
  }
  // An attribute may itself be drawn as an insert, but at depth 1 it gets no attributes, which
  // bounds the recursion.
  if (depth == 0 && e.kind == EntityKind::kInsert) {
    const int attributes = c.byte() % 3;
    for (int i = 0; i < attributes; ++i)
      e.attributes.push_back(entityFrom(c, 1));
  }
  return e;
}

Drawing drawingFrom(Choices& c) {
  Drawing d;
  // Present in each built drawing, so the layers and the entities that name DASHED find it.
  d.linetypes.push_back({"DASHED", "", 1.0, {0.5, -0.5}});
  const int layers = c.byte() % 4;
  for (int i = 0; i < layers; ++i)
    d.layers.push_back({c.text(), static_cast<std::int16_t>(c.byte()), (c.byte() & 1) != 0, false,
                        false, true, "DASHED", kv::kLineweightDefault});
  const int dimensionStyles = c.byte() % 3;
  for (int i = 0; i < dimensionStyles; ++i)
    d.dimensionStyles.push_back(
        {.name = c.text(),
         .postfix = c.text(),
         .textStyle = c.text(),
         .values = {{static_cast<std::int16_t>(c.byte() + 40), c.number()}}});
  const int blocks = c.byte() % 3;
  for (int i = 0; i < blocks; ++i) {
    Block block;
    // Later names come from the small text table, so they may be empty or repeat one another.
    block.name = i == 0 ? "B0" : c.text();
    block.externalReference = c.byte() % 4 == 0;
    block.referencePath = c.text();
    const int entities = c.byte() % 4;
    for (int k = 0; k < entities; ++k)
      block.entities.push_back(entityFrom(c, 0));
    d.blocks.push_back(std::move(block));
  }
  // Each pass takes at least the byte that picks the space, so the loop ends; an entity cut off by
  // the end of input is completed with zeros.
  while (!c.empty()) {
    (c.byte() % 4 == 0 ? d.paperSpace : d.modelSpace).push_back(entityFrom(c, 0));
  }
  return d;
}

// One scratch folder per process for the DXF side, removed when the process ends.
struct DxfFuzzFolder {
  DxfFuzzFolder() {
    std::string pattern = (std::filesystem::temp_directory_path() / "kv-dwg-writer-fuzz-XXXXXX");
    // mkdtemp replaces the trailing X characters in place, so it needs the string's own writable
    // buffer, and folder is set only afterwards.
    if (!mkdtemp(pattern.data())) std::abort();
    folder = pattern;
  }
  ~DxfFuzzFolder() {
    // The error_code overload keeps a failed removal from throwing out of the destructor. abort()
    // runs no static destructors, so a failed check leaves the folder behind.
    std::error_code ignored;
    std::filesystem::remove_all(folder, ignored);
  }
  DxfFuzzFolder(const DxfFuzzFolder&) = delete;
  DxfFuzzFolder& operator=(const DxfFuzzFolder&) = delete;
  std::filesystem::path folder;
};

std::filesystem::path writeDxfFuzzFile(const std::uint8_t* data, std::size_t size) {
  static const DxfFuzzFolder scratch;
  const std::filesystem::path path = scratch.folder / "drawing.dxf";
  // The stream is closed when the function returns, so the caller's reader finds the bytes
  // flushed; truncation drops the previous input.
  std::ofstream file(path, std::ios::binary | std::ios::trunc);
  file.write(reinterpret_cast<const char*>(data), static_cast<std::streamsize>(size));
  return path;
}

void require(bool condition) {
  if (!condition) std::abort();
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  if (size == 0) return 0;
  Drawing drawing;
  // The low bit of the first byte picks the side: odd reads the rest as DXF, even turns it into
  // choices.
  if (data[0] & 1) {
    const std::filesystem::path dxf = writeDxfFuzzFile(data + 1, size - 1);
    std::string reason;
    if (!readDxfForDwg(dxf, drawing, &reason)) {
      require(!reason.empty());
      return 0;
    }
  } else {
    Choices choices(data + 1, size - 1);
    drawing = drawingFrom(choices);
  }
  std::vector<std::uint8_t> bytes;
  // Only runtime_error counts as a refusal; another exception type, such as bad_alloc, escapes and
  // ends the run as a failure.
  try {
    bytes = encodeDwgR2000(drawing);
  } catch (const std::runtime_error& refused) {
    require(std::string(refused.what()).find("DWG") != std::string::npos);
    return 0;
  }
  require(kv::test::checkDwgContainer(bytes).empty());
  return 0;
}
