// Encoder and decoder of the "OSTRELIN" spatial record block.
#include "core/codec/spatial_record_codec.h"

#include <cmath>
#include <cstring>
#include <new>
#include <stdexcept>
#include <string>

#include "core/codec/crc32.h"
#include "core/codec/little_endian.h"

namespace kv {
namespace {

// Neither array has a terminator, so they are copied and compared by sizeof, never as C strings.
constexpr char kMagic[8] = {'O', 'S', 'T', 'R', 'E', 'L', 'I', 'N'};
constexpr char kFormatTag[4] = {'K', 'V', 'R', '1'};
constexpr std::uint16_t kVersion = 1;
constexpr std::uint16_t kWireFlags = 7;
constexpr std::align_val_t kBlockAlignment{64};

// Header field offsets.
constexpr std::size_t kMagicAt = 0;
// Each offset is the previous one plus that field's width, so the fields leave no gaps: the
// checksum's u64 starts at 56 and ends at 64. Moving one changes the stored format for encode and
// decode alike.
constexpr std::size_t kFormatTagAt = 8;
constexpr std::size_t kVersionAt = 12;
constexpr std::size_t kWireFlagsAt = 14;
constexpr std::size_t kSchemaStampAt = 16;
constexpr std::size_t kHeaderGranuleAt = 20;
constexpr std::size_t kRecordGranuleAt = 22;
constexpr std::size_t kCountAt = 24;
constexpr std::size_t kKeyAt = 32;
constexpr std::size_t kValueAt = 40;
constexpr std::size_t kPayloadLengthAt = 48;
constexpr std::size_t kChecksumAt = 56;

// Record field offsets the codec checks.
constexpr std::size_t kRecordTypeAt = 4;
constexpr std::size_t kRecordMinXAt = 16;
constexpr std::size_t kRecordMinYAt = 24;
constexpr std::size_t kRecordMaxXAt = 32;
constexpr std::size_t kRecordMaxYAt = 40;
constexpr std::size_t kRecordReservedAt = 56;

[[noreturn]] void refuse(const char* what) {
  throw std::runtime_error(std::string("OSTRELIN spatial codec: ") + what);
}

// The checks made on each record: type at most 15, finite ordered bounds, reserved word 0.
bool isValidRecord(const std::byte* record) {
  if (loadU32Le(record + kRecordTypeAt) > kSpatialMaxRecordType) return false;
  const double minX = loadF64Le(record + kRecordMinXAt);
  const double minY = loadF64Le(record + kRecordMinYAt);
  const double maxX = loadF64Le(record + kRecordMaxXAt);
  const double maxY = loadF64Le(record + kRecordMaxYAt);
  // Finiteness comes before the order test because NaN would pass it: both `<` comparisons would
  // be false. Equal minimum and maximum are accepted, so a record may bound a single point.
  if (!std::isfinite(minX) || !std::isfinite(minY) || !std::isfinite(maxX) ||
      !std::isfinite(maxY)) {
    return false;
  }
  if (maxX < minX || maxY < minY) return false;
  return loadU64Le(record + kRecordReservedAt) == 0;
}

}  // namespace

// Header and payload pass through one register, giving the same value as if the two ranges were
// adjacent. Only the leading kSpatialChecksummedHeaderBytes of the header take part.
std::uint32_t crc32c(const std::byte* header, const std::byte* payload,
                     std::uint64_t payloadLength) {
  std::uint32_t crc = 0xFFFFFFFFu;
  crc32cUpdate(crc, header, kSpatialChecksummedHeaderBytes);
  crc32cUpdate(crc, payload, static_cast<std::size_t>(payloadLength));
  return ~crc;
}

// The block comes from the aligned operator new[], so it must be released by the matching operator
// with the same alignment; a plain delete[] would be undefined behaviour.
void SpatialRecordCodec::AlignedRelease::operator()(std::byte* block) const {
  ::operator delete[](block, kBlockAlignment);
}

// Checks the input, allocates one block, fills the header, copies the records behind it and seals
// the result with the checksum. With validation off, the records are copied unexamined. Refusals
// here are std::invalid_argument or std::length_error, while decode throws std::runtime_error.
SpatialRecordCodec::EncodedBlock SpatialRecordCodec::encode(const std::byte* records,
                                                            std::uint64_t count,
                                                            const EncodeOptions& options) {
  if (options.validateRecords != 0) {
    for (std::uint64_t i = 0; i < count; ++i) {
      if (!isValidRecord(records + i * kSpatialRecordBytes)) {
        throw std::invalid_argument("OSTRELIN spatial codec: invalid spatial record");
      }
    }
  }
  if (count > kSpatialMaxEncodeRecords) {
    throw std::length_error("OSTRELIN spatial codec: too many records");
  }
  const std::uint64_t payloadLength = count * kSpatialRecordBytes;
  const std::uint64_t length = kSpatialHeaderBytes + payloadLength;

  EncodedBlock block;
  block.data.reset(
      static_cast<std::byte*>(::operator new[](static_cast<std::size_t>(length), kBlockAlignment)));
  block.length = length;
  std::byte* header = block.data.get();
  // The allocation is uninitialised; zeroing gives a fixed value to any header byte that no store
  // below covers.
  std::memset(header, 0, kSpatialHeaderBytes);
  std::memcpy(header + kMagicAt, kMagic, sizeof(kMagic));
  std::memcpy(header + kFormatTagAt, kFormatTag, sizeof(kFormatTag));
  storeU16Le(header + kVersionAt, kVersion);
  storeU16Le(header + kWireFlagsAt, kWireFlags);
  storeU32Le(header + kSchemaStampAt, options.schemaStamp);
  storeU16Le(header + kHeaderGranuleAt, kSpatialHeaderBytes);
  storeU16Le(header + kRecordGranuleAt, kSpatialRecordBytes);
  storeU64Le(header + kCountAt, count);
  storeU64Le(header + kKeyAt, options.key);
  storeU64Le(header + kValueAt, options.value);
  storeU64Le(header + kPayloadLengthAt, payloadLength);
  // An empty encode may come with null records, and memcpy does not accept a null pointer even for
  // zero bytes.
  if (payloadLength > 0) {
    std::memcpy(header + kSpatialHeaderBytes, records, static_cast<std::size_t>(payloadLength));
  }
  // This must come last, since it reads the finished header and payload. The 32-bit CRC widens to
  // 64 bits, leaving the upper half zero as decode expects.
  storeU64Le(header + kChecksumAt, crc32c(header, header + kSpatialHeaderBytes, payloadLength));
  return block;
}

// Nothing is copied: the view points into the caller's block, which must outlive it. The checks
// run from cheap header fields to full passes over the payload, and the first failure throws.
SpatialRecordCodec::DecodedView SpatialRecordCodec::decode(const std::byte* block,
                                                           std::uint64_t length,
                                                           const DecodeOptions& options) {
  // Every fixed-offset header read below relies on this length check.
  if (length < kSpatialHeaderBytes) refuse("truncated header");
  if (std::memcmp(block + kMagicAt, kMagic, sizeof(kMagic)) != 0) refuse("bad magic");
  if (std::memcmp(block + kFormatTagAt, kFormatTag, sizeof(kFormatTag)) != 0) {
    refuse("unsupported format id");
  }
  if (loadU16Le(block + kVersionAt) != kVersion) refuse("unsupported version");
  if (loadU16Le(block + kWireFlagsAt) != kWireFlags) refuse("unsupported wire flags");
  if (loadU16Le(block + kHeaderGranuleAt) != kSpatialHeaderBytes ||
      loadU16Le(block + kRecordGranuleAt) != kSpatialRecordBytes) {
    refuse("invalid granule size");
  }
  const std::uint64_t count = loadU64Le(block + kCountAt);
  const std::uint64_t payloadLength = loadU64Le(block + kPayloadLengthAt);
  // The count is tested first, so the product is formed only for counts within the limit.
  if (count > kSpatialMaxDecodeRecords || payloadLength != count * kSpatialRecordBytes) {
    refuse("payload length mismatch");
  }
  // The header itself must still fit beside the payload in a 64-bit length.
  constexpr std::uint64_t kMaxPayloadLength = ~std::uint64_t{0} - kSpatialHeaderBytes;
  // The first test keeps the addition from wrapping round to a small length. The match must be
  // exact, so trailing bytes are refused as well as missing ones.
  if (payloadLength > kMaxPayloadLength || length != payloadLength + kSpatialHeaderBytes) {
    refuse("file length mismatch");
  }
  const std::byte* records = block + kSpatialHeaderBytes;
  if (options.verifyChecksum != 0) {
    const std::uint64_t stored = loadU64Le(block + kChecksumAt);
    // The field is 64 bits wide but holds a 32-bit CRC, so a set upper bit is reported as a
    // malformed field and not as a mismatch.
    if (stored > 0xFFFFFFFFu) refuse("invalid checksum field");
    if (crc32c(block, records, payloadLength) != stored) refuse("checksum mismatch");
  }
  if (options.validateRecords != 0) {
    // The length match above guarantees that each of these records lies inside the block.
    for (std::uint64_t i = 0; i < count; ++i) {
      if (!isValidRecord(records + i * kSpatialRecordBytes)) refuse("invalid record payload");
    }
  }
  DecodedView view;
  view.header = block;
  view.records = records;
  view.count = count;
  // A requested mode of 0 is reported as 1; other values pass through unchanged. The schema stamp,
  // key and value are not checked here and stay readable through the header pointer.
  view.mode = options.mode == 0 ? 1 : options.mode;
  view.length = length;
  return view;
}

}  // namespace kv
