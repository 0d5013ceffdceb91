/*
 * Turns a drawing into the bytes of a DWG file and writes them to disk. encodeDwgR2000 builds the
 * parts in file order, because each address is the sum of the sizes before it: framed header
 * variables, framed classes, objects, then the object map. ObjectEncoder carries the state between
 * those steps, so its calls must keep their order: handles first, then header variables, the
 * objects' offset, the objects and last the map entries. The file header stands in front but is
 * filled in last, when its locators are known.
 */
#include "dwg/writer/dwg_file_writer.h"

#include <array>
#include <cerrno>
#include <cstring>
#include <fstream>
#include <stdexcept>

#include "dwg/writer/internal/dwg_object_encoder.h"

namespace kv::dwg {

namespace {

using Sentinel = std::array<std::uint8_t, 16>;
constexpr Sentinel kFileHeaderEnd = {0x95, 0xA0, 0x4E, 0x28, 0x99, 0x82, 0x1A, 0xE5,
                                     0x5E, 0x41, 0xE0, 0x5F, 0x9D, 0x3A, 0x4D, 0x00};
constexpr Sentinel kHeaderBegin = {0xCF, 0x7B, 0x1F, 0x23, 0xFD, 0xDE, 0x38, 0xA9,
                                   0x5F, 0x7C, 0x68, 0xB8, 0x4E, 0x6D, 0x33, 0x5F};
constexpr Sentinel kHeaderEnd = {0x30, 0x84, 0xE0, 0xDC, 0x02, 0x21, 0xC7, 0x56,
                                 0xA0, 0x83, 0x97, 0x47, 0xB1, 0x92, 0xCC, 0xA0};
constexpr Sentinel kClassesBegin = {0x8D, 0xA1, 0xC4, 0xB8, 0xC4, 0xA9, 0xF8, 0xC5,
                                    0xC0, 0xDC, 0xF4, 0x5F, 0xE7, 0xCF, 0xB6, 0x8A};
constexpr Sentinel kClassesEnd = {0x72, 0x5E, 0x3B, 0x47, 0x3B, 0x56, 0x07, 0x3A,
                                  0x3F, 0x23, 0x0B, 0xA0, 0x18, 0x30, 0x49, 0x75};

// Version, maintenance release, preview address, code page, then three section locators of
// nine bytes, the CRC and the end sentinel.
constexpr std::size_t kLocatorsAt = 0x19;
constexpr std::size_t kLocatorCount = 3;
// 25 + 27 + 2 + 16 = 70 bytes, which is also where the header variables section starts.
constexpr std::size_t kFileHeaderBytes = kLocatorsAt + 9 * kLocatorCount + 2 + 16;
constexpr std::uint16_t kCodePageAnsi1252 = 30;
// An object-map section holds at most this many bytes of pairs.
constexpr std::size_t kMapSectionBytes = 2032;

void putLe16(std::vector<std::uint8_t>& out, std::size_t at, std::uint16_t value) {
  out[at] = static_cast<std::uint8_t>(value & 0xFF);
  out[at + 1] = static_cast<std::uint8_t>(value >> 8);
}

void putLe32(std::vector<std::uint8_t>& out, std::size_t at, std::uint32_t value) {
  for (int i = 0; i < 4; ++i)
    out[at + i] = static_cast<std::uint8_t>(value >> (8 * i));
}

// The size counts the data alone, while the CRC covers size and data but neither sentinel. A
// section is 38 bytes longer than its data: 16 + 4 + 2 + 16.
std::vector<std::uint8_t> framedSection(const Sentinel& begin, const Sentinel& end,
                                        const std::vector<std::uint8_t>& data) {
  std::vector<std::uint8_t> out(begin.begin(), begin.end());
  out.resize(out.size() + 4);
  putLe32(out, 16, static_cast<std::uint32_t>(data.size()));
  out.insert(out.end(), data.begin(), data.end());
  const std::uint16_t crc =
      crc16(0xC0C1, std::span<const std::uint8_t>(out.data() + 16, out.size() - 16));
  out.push_back(static_cast<std::uint8_t>(crc & 0xFF));
  out.push_back(static_cast<std::uint8_t>(crc >> 8));
  out.insert(out.end(), end.begin(), end.end());
  return out;
}

// Handle and offset deltas in sections of at most 2032 bytes, each with its big-endian size
// and CRC, closed by an empty section.
std::vector<std::uint8_t> objectMap(
    const std::vector<std::pair<std::uint64_t, std::uint64_t>>& entries) {
  std::vector<std::uint8_t> out;
  std::vector<std::uint8_t> body;
  std::vector<std::uint8_t> pair;
  auto flush = [&] {
    // The size counts its own two bytes but not the CRC, so an empty section says 2. Unlike in
    // framedSection, the CRC goes out high byte first.
    const std::size_t size = body.size() + 2;
    const std::size_t start = out.size();
    out.push_back(static_cast<std::uint8_t>(size >> 8));
    out.push_back(static_cast<std::uint8_t>(size & 0xFF));
    out.insert(out.end(), body.begin(), body.end());
    const std::uint16_t crc =
        crc16(0xC0C1, std::span<const std::uint8_t>(out.data() + start, out.size() - start));
    out.push_back(static_cast<std::uint8_t>(crc >> 8));
    out.push_back(static_cast<std::uint8_t>(crc & 0xFF));
    body.clear();
  };
  std::uint64_t lastHandle = 0;
  std::uint64_t lastOffset = 0;
  for (const auto& [handle, offset] : entries) {
    pair.clear();
    // Both deltas are signed. Entries (1, 100) and (2, 160) give 0x01 0xE4 0x00, then 0x01 0x3C.
    appendModularChar(pair, static_cast<std::int64_t>(handle - lastHandle));
    appendModularChar(pair,
                      static_cast<std::int64_t>(offset) - static_cast<std::int64_t>(lastOffset));
    // The 2 stands for the section's size bytes, which leaves at most 2030 bytes of pairs.
    if (body.size() + pair.size() + 2 > kMapSectionBytes) {
      flush();
      // Each section starts again from zero, so the pair that did not fit is encoded anew with its
      // full handle and offset.
      lastHandle = 0;
      lastOffset = 0;
      pair.clear();
      appendModularChar(pair, static_cast<std::int64_t>(handle));
      appendModularChar(pair, static_cast<std::int64_t>(offset));
    }
    body.insert(body.end(), pair.begin(), pair.end());
    lastHandle = handle;
    lastOffset = offset;
  }
  // Without the test, a map with no entries would get two empty sections.
  if (!body.empty()) flush();
  flush();  // the empty closing section
  return out;
}

// The class section: the kinds without a fixed type number, numbered from 500 in this order.
// The dictionary with a default is there because readers that count the section's bytes down
// from its size misread an empty one.
std::vector<std::uint8_t> classDefinitions() {
  struct ClassRecord {
    const char* application;
    const char* cppName;
    const char* dxfName;
    std::int32_t itemClass;  // 0x1F2 entity, 0x1F3 object
  };
  constexpr ClassRecord kClasses[] = {
      {"ObjectDBX Classes", "AcDbDictionaryWithDefault", "ACDBDICTIONARYWDFLT", 0x1F3},
      {"WipeOut", "AcDbWipeout", "WIPEOUT", 0x1F2},
      {"ObjectDBX Classes", "AcDbSpatialFilter", "SPATIAL_FILTER", 0x1F3},
  };
  // Ties the type numbers to the rows above: WIPEOUT at index 1 is 500 + 1. If these rows move,
  // ObjectType has to change with them, or the build stops here.
  static_assert(static_cast<std::int32_t>(ObjectType::kWipeout) == 501);
  static_assert(static_cast<std::int32_t>(ObjectType::kSpatialFilter) == 502);
  constexpr std::int32_t kFirstClassNumber = 500;
  BitWriter b;
  std::int32_t number = kFirstClassNumber;
  for (const ClassRecord& record : kClasses) {
    b.bitShort(number++);
    b.bitShort(0);  // no proxy capabilities
    b.text(record.application);
    b.text(record.cppName);
    b.text(record.dxfName);
    b.bit(false);  // not a zombie
    b.bitShort(record.itemClass);
  }
  return b.takeBytes();
}

}  // namespace

std::vector<std::uint8_t> encodeDwgR2000(const Drawing& drawing) {
  ObjectEncoder encoder(drawing, 0);
  encoder.assignHandles();
  const std::vector<std::uint8_t> header =
      framedSection(kHeaderBegin, kHeaderEnd, encoder.headerVariables());
  const std::vector<std::uint8_t> classes =
      framedSection(kClassesBegin, kClassesEnd, classDefinitions());
  const std::uint64_t headerAt = kFileHeaderBytes;
  const std::uint64_t classesAt = headerAt + header.size();
  const std::uint64_t objectsAt = classesAt + classes.size();
  // The objects follow the classes directly, so their start is known once both framed sections
  // have their final size; the encoder gets it before it writes them.
  encoder.setObjectsOffset(objectsAt);
  encoder.writeObjects();
  const std::vector<std::uint8_t>& objects = encoder.objects();
  // The map lies last, so when its address fits in 32 bits the other addresses do too.
  const std::uint64_t mapAt = objectsAt + objects.size();
  // Section addresses are 32-bit.
  if (mapAt > 0xFFFFFFFFull) throw std::runtime_error("DWG export is larger than 4 GB");
  const std::vector<std::uint8_t> map = objectMap(encoder.mapEntries());

  std::vector<std::uint8_t> out(kFileHeaderBytes, 0);
  std::memcpy(out.data(), "AC1015", 6);
  out[0x0B] = 0x0F;  // maintenance release
  out[0x0C] = 0x01;
  putLe32(out, 0x0D, 0);  // no preview image
  out[0x11] = 0x17;
  out[0x12] = 0x00;
  putLe16(out, 0x13, kCodePageAnsi1252);
  putLe32(out, 0x15, kLocatorCount);
  const std::array<std::pair<std::uint64_t, std::uint64_t>, kLocatorCount> locators = {
      {{headerAt, header.size()}, {classesAt, classes.size()}, {mapAt, map.size()}}};
  // A locator is its index, address and size, 1 + 4 + 4 bytes, so the three start at bytes 25, 34
  // and 43.
  for (std::size_t n = 0; n < kLocatorCount; ++n) {
    const std::size_t base = kLocatorsAt + 9 * n;
    out[base] = static_cast<std::uint8_t>(n);
    putLe32(out, base + 1, static_cast<std::uint32_t>(locators[n].first));
    putLe32(out, base + 5, static_cast<std::uint32_t>(locators[n].second));
  }
  const std::size_t crcAt = kLocatorsAt + 9 * kLocatorCount;
  // Covers bytes 0 to 51, so every field and locator must be in place first.
  putLe16(out, crcAt,
          static_cast<std::uint16_t>(crc16(0, std::span<const std::uint8_t>(out.data(), crcAt)) ^
                                     0xA598));
  std::memcpy(out.data() + crcAt + 2, kFileHeaderEnd.data(), kFileHeaderEnd.size());
  // The parts are appended in the order in which their addresses were added up; any other order
  // would make the locators wrong.
  out.reserve(mapAt + map.size());
  out.insert(out.end(), header.begin(), header.end());
  out.insert(out.end(), classes.begin(), classes.end());
  out.insert(out.end(), objects.begin(), objects.end());
  out.insert(out.end(), map.begin(), map.end());
  return out;
}

bool writeDwgR2000File(const Drawing& drawing, const std::filesystem::path& path,
                       std::string* reason) {
  try {
    const std::vector<std::uint8_t> bytes = encodeDwgR2000(drawing);
    // Opened only after encoding has succeeded, so a drawing that cannot be encoded leaves an
    // existing file as it was.
    std::ofstream out(path, std::ios::binary | std::ios::trunc);
    out.write(reinterpret_cast<const char*>(bytes.data()),
              static_cast<std::streamsize>(bytes.size()));
    out.flush();
    // A failed open also shows here, and the flush above brings out write errors that buffered
    // bytes would hide until the stream closes.
    if (!out) {
      if (reason)
        *reason = "cannot write " + path.string() + " (errno " + std::to_string(errno) + ")";
      return false;
    }
    return true;
  } catch (const std::exception& e) {
    if (reason) *reason = e.what();
    return false;
  }
}

}  // namespace kv::dwg
