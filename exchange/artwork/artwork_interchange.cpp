// Reader of the artwork interchange file.
#include "exchange/artwork/artwork_interchange.h"

#include <bit>
#include <cmath>
#include <exception>
#include <fstream>
#include <stdexcept>
#include <string_view>
#include <unordered_map>
#include <utility>

#include "core/codec/binary_record_reader.h"
#include "core/store/entity_records.h"
#include "core/store/entity_style.h"
#include "core/store/surface_material.h"
#include "document/document.h"
#include "exchange/svg/curve_prototype.h"

namespace kv {
namespace {

// The first 8 bytes of the file. With the two 4-byte counts that follow they make up
// kMinArtworkFileBytes, 16, so a change of length here has to be matched there.
constexpr std::string_view kMagic = "KVART001";
constexpr std::uint32_t kMaxNoteBytes = 4096;
constexpr std::uint32_t kMaxLayerNameBytes = 1024;
constexpr std::uint32_t kMaxTextBytes = 1048576;
constexpr std::uint32_t kMaxLoops = 99999;
// Text heights and rotations pass through readCoordinate too, so this limit holds for them as well
// as for positions.
constexpr double kMaxCoordinate = 1e12;

enum class RecordType : std::uint8_t { kPath = 1, kFilledRegion = 2, kText = 3, kCurve = 4 };

[[noreturn]] void fail(const char* message) {
  throw std::runtime_error(message);
}

// Takes 8 bytes as an integer and reinterprets the bits as a double. NaN, infinities and
// magnitudes above 1e12 throw; exactly 1e12 passes.
double readCoordinate(BinaryRecordReader& reader) {
  const double value = std::bit_cast<double>(reader.readU64());
  if (!std::isfinite(value) || std::abs(value) > kMaxCoordinate) fail("Invalid artwork coordinate");
  return value;
}

struct Loop {
  bool closed = false;
  std::vector<Vec2> points;
};

// One read of a file into a scratch copy of the drawing.
class ArtworkRead {
 public:
  // The drawing is copied up front, so a record that throws halfway leaves only this scratch copy
  // altered. The reader is held by reference and must outlive this object.
  ArtworkRead(const Document& document, BinaryRecordReader& reader, std::string fileName)
      : scratch_(document), reader_(reader), fileName_(std::move(fileName)) {
    scratch_.clearSelection();
  }

  // The fields are read in file order: type, colour, layer name, then the body that depends on the
  // type. A type byte outside the enumeration matches no case and ends in the failure below the
  // switch.
  void readRecord(std::uint64_t number) {
    const auto type = static_cast<RecordType>(reader_.readU8());
    const std::uint32_t color = reader_.readU32();
    std::string layerName = reader_.readString(kMaxLayerNameBytes);
    if (color > 0xFFFFFF || layerName.empty()) fail("Invalid artwork style");

    EntityStyle style;
    style.color = color;
    style.layerId = static_cast<std::int32_t>(layerFor(std::move(layerName)));
    style.flags = kStyleNoPlotStyle;
    style.linetypeCode = 0;
    style.linetypeScale = 1.0f;

    switch (type) {
      case RecordType::kText:
        readText(style);
        return;
      case RecordType::kPath:
      case RecordType::kCurve:
      case RecordType::kFilledRegion:
        readShape(type, style, number);
        return;
    }
    fail("Unknown artwork record type");
  }

  // The scratch drawing with exactly the imported objects selected.
  Document finish() {
    // Moves out the id lists and the drawing itself, so this has to be the last step, after the
    // last record.
    scratch_.setEntitySelection(std::move(entities_));
    scratch_.setInstanceSelection(std::move(instances_));
    scratch_.blocks.refreshAllDefinitionBounds(scratch_);
    return std::move(scratch_);
  }

  std::uint64_t curvePrototypes() const { return curvePrototypes_; }

 private:
  // Records of one artwork layer share a new drawing layer; an existing layer is never reused.
  std::uint32_t layerFor(std::string artworkName) {
    // The key is the artwork's own name, not the drawing layer's, so later records find their
    // layer even when it got a numbered name.
    const auto found = layers_.find(artworkName);
    if (found != layers_.end()) return found->second;
    const std::string base = "Import/" + artworkName;
    std::string name = base;
    // Numbering starts at 2: if "Import/Logo" is taken, "Import/Logo (2)" is tried, then
    // "Import/Logo (3)", until a name is free.
    for (std::uint64_t n = 2; scratch_.layers.findIdByName(name); ++n)
      name = base + " (" + std::to_string(n) + ")";
    const std::optional<std::uint32_t> id = scratch_.layers.ensureLayer(std::move(name));
    if (!id) fail("Cannot create artwork layer");
    layers_.emplace(std::move(artworkName), *id);
    return *id;
  }

  void readText(const EntityStyle& style) {
    Vec2 anchor;
    anchor.x = readCoordinate(reader_);
    anchor.y = readCoordinate(reader_);
    const double height = readCoordinate(reader_);
    const double rotation = readCoordinate(reader_);
    std::string text = reader_.readString(kMaxTextBytes);
    if (height <= 0.0 || text.empty()) fail("Invalid artwork text");
    entities_.push_back(
        scratch_.store.addText(anchor, std::move(text), height, rotation, style, "", 0, 0.0, 1.2));
  }

  void readShape(RecordType type, EntityStyle style, std::uint64_t number) {
    const std::uint8_t fill = reader_.readU8();
    const std::uint32_t loopCount = reader_.readU32();
    // The fill byte must be 0 or 1 for every shape, though only filled regions use it. Paths and
    // curves must have exactly one loop, which the code after the region branch relies on when it
    // takes loops.front().
    if (fill > 1 || loopCount == 0 || loopCount > kMaxLoops ||
        (type != RecordType::kFilledRegion && loopCount != 1))
      fail("Invalid artwork loops");
    const std::uint32_t minPoints = type == RecordType::kFilledRegion ? 3 : 2;
    std::vector<Loop> loops(loopCount);
    for (Loop& loop : loops) {
      const std::uint8_t closed = reader_.readU8();
      const std::uint32_t count = reader_.readU32();
      // The total runs over all records of the file. It is 64-bit, so adding a 32-bit count to a
      // total that passed the limit cannot wrap.
      points_ += count;
      // Each point takes 16 bytes, so a count of 1000 needs 16000 bytes left. Testing this before
      // the resize keeps a false count from reserving memory the file cannot fill, and widening to
      // 64 bits keeps a count of 2^28 from wrapping to 0.
      if (closed > 1 || count < minPoints || points_ > kMaxArtworkPoints ||
          reader_.remaining < std::uint64_t{count} * 16)
        fail("Invalid artwork point count");
      loop.closed = closed == 1;
      loop.points.resize(count);
      for (Vec2& point : loop.points) {
        point.x = readCoordinate(reader_);
        point.y = readCoordinate(reader_);
      }
    }

    if (type == RecordType::kFilledRegion) {
      std::vector<std::vector<Vec2>> boundaries;
      boundaries.reserve(loops.size());
      for (Loop& loop : loops)
        boundaries.push_back(std::move(loop.points));
      style.flags = kStyleNoPlotStyle | kStyleFillNonZero;
      if (fill == 1) style.flags |= kStyleFillEvenOdd;
      SurfaceMaterial material;
      material.kind = kMaterialSolidFill;
      material.color = style.color;
      entities_.push_back(scratch_.store.addSurface(boundaries, style, std::move(material)));
      return;
    }

    const std::uint64_t curve = scratch_.store.addPath(loops.front().points, loops.front().closed,
                                                       EntityKind::kCurve, style);
    if (type == RecordType::kPath) {
      entities_.push_back(curve);
      return;
    }
    // The curve is first stored like a path, then handed over by id. Record 7 of "logo.bin" gets
    // the source name "PDF_AI:logo.bin:7".
    const std::optional<CurvePrototype> prototype = preserveCurvePrototype(
        scratch_, curve, "PDF_AI", "PDF_AI:" + fileName_ + ":" + std::to_string(number));
    if (!prototype) fail("Cannot preserve PDF/AI curve prototype");
    // A curve is selected through its instance, so its id is not added to entities_.
    instances_.push_back(prototype->instanceId);
    ++curvePrototypes_;
  }

  Document scratch_;
  BinaryRecordReader& reader_;
  std::string fileName_;
  std::unordered_map<std::string, std::uint32_t> layers_;
  std::vector<std::uint64_t> entities_;
  std::vector<std::uint64_t> instances_;
  std::uint64_t points_ = 0;
  std::uint64_t curvePrototypes_ = 0;
};

void readInto(Document& document, std::istream& stream, std::uint64_t size,
              std::string_view fileName, ArtworkImportReport* report) {
  // The lower limit also keeps the subtraction of the magic's length below from wrapping.
  if (size < kMinArtworkFileBytes || size > kMaxArtworkFileBytes)
    fail("Invalid artwork interchange size");
  BinaryRecordReader reader;
  reader.stream = &stream;
  // The magic is read straight from the stream, so the reader's budget excludes it: a 16-byte file
  // leaves 8, just enough for the two counts.
  reader.remaining = size - kMagic.size();

  char magic[kMagic.size()];
  stream.read(magic, sizeof magic);
  if (static_cast<std::size_t>(stream.gcount()) != sizeof magic) fail("truncated binary input");
  if (std::string_view(magic, sizeof magic) != kMagic) fail("Invalid artwork interchange header");

  const std::uint32_t recordCount = reader.readU32();
  const std::uint32_t noteCount = reader.readU32();
  if (recordCount == 0 || recordCount > kMaxArtworkRecords || noteCount > kMaxArtworkNotes)
    fail("Invalid artwork record count");
  ArtworkImportReport built;
  for (std::uint32_t i = 0; i < noteCount; ++i)
    built.notes.push_back(reader.readString(kMaxNoteBytes));

  ArtworkRead read(document, reader, std::string(fileName));
  for (std::uint64_t number = 1; number <= recordCount; ++number)
    read.readRecord(number);
  // The records must use up the declared size exactly, so a record count that is too low fails
  // here.
  if (reader.remaining != 0) fail("Trailing artwork interchange data");

  built.objectsImported = recordCount;
  built.curvePrototypes = read.curvePrototypes();
  Document result = read.finish();
  // The caller's drawing is first changed here, after every check on the file's content has
  // passed.
  document = std::move(result);
  if (report) *report = std::move(built);
}

}  // namespace

bool readArtworkInterchange(Document& document, const std::filesystem::path& path,
                            ArtworkImportReport* report, std::string* error) {
  std::error_code failure;
  const std::uintmax_t size = std::filesystem::file_size(path, failure);
  if (failure) {
    if (error) *error = failure.message();
    return false;
  }
  // A file that cannot be opened reads as empty and fails as truncated input.
  std::ifstream stream(path, std::ios::binary);
  return readArtworkInterchange(document, stream, size, path.filename().string(), report, error);
}

bool readArtworkInterchange(Document& document, std::istream& stream, std::uint64_t size,
                            std::string_view fileName, ArtworkImportReport* report,
                            std::string* error) {
  // Failures while reading arrive as exceptions and become a message and false here. On success
  // *error keeps its former value.
  try {
    readInto(document, stream, size, fileName, report);
    return true;
  } catch (const std::exception& failure) {
    if (error) *error = failure.what();
    return false;
  }
}

}  // namespace kv
