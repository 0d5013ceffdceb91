// ACAD_PROXY_ENTITY: an entity of an application the drawing was made with, brought in as what
// its proxy graphics draw.
#include <cstddef>
#include <optional>
#include <span>
#include <string>
#include <string_view>

#include "core/hash/hex.h"
#include "dxf/decode/internal/dxf_entity_run.h"
#include "dxf/decode/internal/entities/proxy_graphics.h"
#include "dxf/dxf_numbers.h"

namespace kv::dxf_internal {
namespace {

// The graphics size is group 92 before the 2013 format and group 160 from it on; the chunks of
// the stream follow it as groups 310.
constexpr std::int32_t kGraphicsSizeCode = 92;
constexpr std::int32_t kGraphicsSizeCodeFrom2013 = 160;
constexpr std::int32_t kBinaryChunkCode = 310;

// The bytes of the stream, or the refusal.
std::optional<std::string> graphicsBytes(std::span<const DxfGroup> groups, std::string& refusal) {
  // The proxy's own groups follow its subclass marker; the entity's common ones come before.
  std::size_t at = 0;
  for (std::size_t i = 0; i < groups.size(); ++i) {
    if (groups[i].code == 100 && groups[i].value == "AcDbProxyEntity") at = i + 1;
  }
  while (at < groups.size() && groups[at].code != kGraphicsSizeCode &&
         groups[at].code != kGraphicsSizeCodeFrom2013)
    ++at;
  const std::int64_t size = at < groups.size() ? parseIntOr(groups[at].value, 0) : 0;
  if (size <= 0) {
    refusal = "ACAD_PROXY_ENTITY carries no proxy graphics to draw it by";
    return std::nullopt;
  }
  if (static_cast<std::uint64_t>(size) > kMaxProxyGraphicsBytes) {
    refusal = "ACAD_PROXY_ENTITY proxy graphics of " + std::to_string(size) +
              " bytes are not read (limit " + std::to_string(kMaxProxyGraphicsBytes) + ")";
    return std::nullopt;
  }
  std::string bytes;
  for (++at; at < groups.size() && groups[at].code == kBinaryChunkCode &&
             bytes.size() < static_cast<std::size_t>(size);
       ++at) {
    const std::optional<std::string> chunk = decodeHexEitherCase(groups[at].value.view());
    if (!chunk) {
      refusal = "ACAD_PROXY_ENTITY proxy graphics hold a group 310 that is not hexadecimal";
      return std::nullopt;
    }
    bytes += *chunk;
  }
  // A stream shorter than its size ends where its records do; the reader says where.
  if (bytes.size() > static_cast<std::size_t>(size)) bytes.resize(static_cast<std::size_t>(size));
  return bytes;
}

std::string leftOut(std::uint64_t count, const char* what) {
  return "; " + std::to_string(count) + " " + what + " left out";
}

}  // namespace

void decodeDxfProxyEntity(const DxfEntityRun& run, DecodedDxfEntity& result) {
  std::string refusal;
  const std::optional<std::string> bytes = graphicsBytes(run.record().groups, refusal);
  if (!bytes) {
    refuseDxfEntity(result, refusal);
    return;
  }
  ProxyPicture picture =
      readProxyGraphics(std::as_bytes(std::span(bytes->data(), bytes->size())), run.unitScale);
  const std::string stop = picture.stop.empty() ? "" : "; the picture ends at " + picture.stop;
  if (picture.pieces.empty()) {
    refuseDxfEntity(result, "ACAD_PROXY_ENTITY proxy graphics draw nothing" + stop);
    return;
  }
  emplaceDxfGeometry<DxfCompositeGeometry>(result).pieces = std::move(picture.pieces);
  result.message = "kept as what its proxy graphics draw" + stop;
  if (picture.lightPolylinesLeftOut != 0)
    result.message += leftOut(picture.lightPolylinesLeftOut, "bit-coded light polylines");
  if (picture.raysLeftOut != 0)
    result.message += leftOut(picture.raysLeftOut, "rays or construction lines");
}

}  // namespace kv::dxf_internal
