// Decoder and encoder of the named-field payload of spatial-metadata sources.
#include "core/cad_source/spatial_source.h"

#include <cmath>
#include <stdexcept>

#include "core/cad_source/cad_entity_source.h"
#include "core/cad_source/internal/spatial_payload.h"
#include "core/codec/little_endian.h"

namespace kv {
namespace internal {
namespace {

// A read position over the payload; every read checks what remains first.
class PayloadCursor {
 public:
  // Turns the payload of a spatial-metadata source into named fields and back. The layout is
  // little-endian: a u32 version, a u32 field count, then per field a u32 name length, the name,
  // an arity byte, a u32 value count and the f64 values. Decoding walks it once with a cursor and
  // throws at the first thing that does not fit. Encoding measures the fields first and then
  // writes the same order, so a change of layout has to be made on both sides.
  explicit PayloadCursor(std::span<const std::byte> bytes) : bytes_(bytes) {}

  std::size_t position() const { return position_; }
  // Cannot wrap as long as no read passes the end, which readU32 checks itself and the callers
  // check for the other reads.
  std::size_t remaining() const { return bytes_.size() - position_; }

  std::uint32_t readU32() {
    if (remaining() < 4) throw std::runtime_error("truncated spatial source");
    const std::uint32_t value = loadU32Le(bytes_.data() + position_);
    position_ += 4;
    return value;
  }
  // Makes no check of its own: the caller must first see that a byte remains. The same holds for
  // readF64 and readString.
  std::uint8_t readU8() {
    const std::uint8_t value = static_cast<std::uint8_t>(bytes_[position_]);
    position_ += 1;
    return value;
  }
  double readF64() {
    const double value = loadF64Le(bytes_.data() + position_);
    position_ += 8;
    return value;
  }
  std::string readString(std::size_t length) {
    std::string text(reinterpret_cast<const char*>(bytes_.data() + position_), length);
    position_ += length;
    return text;
  }

 private:
  std::span<const std::byte> bytes_;
  std::size_t position_ = 0;
};

}  // namespace

std::vector<SpatialSourceField> decodeSpatialPayload(std::span<const std::byte> payload,
                                                     std::vector<std::size_t>* valueOffsets) {
  PayloadCursor cursor(payload);
  if (cursor.readU32() != 1) throw std::runtime_error("unsupported spatial source version");
  const std::uint32_t fieldCount = cursor.readU32();
  // Bounded before the reserve calls, so a corrupt count cannot ask for a huge allocation.
  if (fieldCount > kMaxSpatialFields) throw std::runtime_error("spatial field count exceeds bound");
  std::vector<SpatialSourceField> fields;
  fields.reserve(fieldCount);
  std::vector<std::size_t> offsets;
  offsets.reserve(fieldCount);
  for (std::uint32_t f = 0; f < fieldCount; ++f) {
    SpatialSourceField field;
    const std::uint32_t nameLength = cursor.readU32();
    if (nameLength < 1 || nameLength > kMaxSpatialFieldNameBytes ||
        nameLength > cursor.remaining()) {
      throw std::runtime_error("invalid spatial field name");
    }
    field.name = cursor.readString(nameLength);
    if (cursor.remaining() < 1) throw std::runtime_error("truncated spatial field arity");
    field.arity = cursor.readU8();
    // Counts single numbers, not points: with arity 3 a count of 6 means two points in 48 bytes,
    // and 5 is refused. A count of 0 is accepted.
    const std::uint32_t count = cursor.readU32();
    // The count is bounded before the multiplication, so count * 8 cannot overflow.
    if ((field.arity != 1 && field.arity != 3) || count % field.arity != 0 ||
        count > kMaxSpatialFieldValues ||
        static_cast<std::size_t>(count) * 8 > cursor.remaining()) {
      throw std::runtime_error("invalid spatial coordinate count");
    }
    // Taken after the field's header, so it is the place of the first value. For a first field
    // named "Center" that is 8 + 4 + 6 + 1 + 4 = 23.
    offsets.push_back(cursor.position());
    field.values.reserve(count);
    for (std::uint32_t i = 0; i < count; ++i) {
      const double value = cursor.readF64();
      if (!std::isfinite(value)) throw std::runtime_error("nonfinite original spatial coordinate");
      field.values.push_back(value);
    }
    fields.push_back(std::move(field));
  }
  if (cursor.remaining() != 0) throw std::runtime_error("trailing spatial source bytes");
  // Handed over only after the whole payload has passed, so a throw leaves the caller's vector as
  // it was.
  if (valueOffsets) *valueOffsets = std::move(offsets);
  return fields;
}

}  // namespace internal

std::vector<SpatialSourceField> decodeCadSourceFields(const CadEntitySource* source) {
  if (!source || source->kind != CadSourceKind::kSpatialMetadata || !source->payload) {
    throw std::runtime_error("missing spatial CAD source");
  }
  return internal::decodeSpatialPayload(*source->payload, nullptr);
}

std::shared_ptr<CadEntitySource> makeSpatialSource(const CadEntitySource* base,
                                                   std::vector<SpatialSourceField> fields) {
  // The copy keeps placement and preview and at first shares the payload, which is replaced below;
  // the base is not changed.
  std::shared_ptr<CadEntitySource> result =
      base ? std::make_shared<CadEntitySource>(*base) : makeCadEntitySource();
  // The size must be exact, since the writes below are not checked against it and the decoder
  // refuses trailing bytes. The 8 covers version and field count, the 9 a field's two lengths and
  // its arity. A lone "Center" field with three values takes 8 + 9 + 6 + 24 = 47 bytes.
  std::size_t size = 8;
  for (const SpatialSourceField& field : fields)
    size += 9 + field.name.size() + 8 * field.values.size();
  auto payload = std::make_shared<CadPayload>(size);
  std::byte* out = payload->data();
  const auto putU32 = [&out](std::uint32_t value) {
    storeU32Le(out, value);
    out += 4;
  };
  putU32(1);
  putU32(static_cast<std::uint32_t>(fields.size()));
  for (const SpatialSourceField& field : fields) {
    putU32(static_cast<std::uint32_t>(field.name.size()));
    for (char c : field.name)
      *out++ = static_cast<std::byte>(c);
    *out++ = static_cast<std::byte>(field.arity);
    putU32(static_cast<std::uint32_t>(field.values.size()));
    for (double value : field.values) {
      storeF64Le(out, value);
      out += 8;
    }
  }
  result->kind = CadSourceKind::kSpatialMetadata;
  result->payload = std::move(payload);
  return result;
}

// Only the name counts, so a marker that is already there is kept with its value and not added
// twice.
bool needsPlanarMarker(const std::vector<SpatialSourceField>& fields) {
  for (const SpatialSourceField& field : fields) {
    if (field.name == "Kalvenor.Planar") return false;
  }
  return true;
}

}  // namespace kv
