// Collect, look up, compute, store: the shadow pipeline and its cache key and record.
#include "compute/solar_shadow/shadow_pipeline.h"

#include <bit>
#include <cmath>

#include "compute/solar/solar_cache.h"
#include "compute/solar_shadow/solar_caster_collection.h"
#include "core/codec/little_endian.h"

namespace kv {
namespace {

constexpr std::size_t kRecordWordBytes = 8;
constexpr std::uint64_t kMinRingPoints = 3;

void appendDouble(std::vector<std::uint8_t>& out, double value) {
  appendU64LE(out, std::bit_cast<std::uint64_t>(value));
}

// Reads u64 words and turns invalid, for good, once fewer than 8 bytes remain.
class ShadowRecordReader {
 public:
  explicit ShadowRecordReader(std::span<const std::uint8_t> bytes) : bytes_(bytes) {}

  // A failed read returns 0 and leaves the offset where it was. Callers can therefore read several
  // words in a row and check valid() once afterwards.
  std::uint64_t next() {
    if (!valid_ || bytes_.size() - offset_ < kRecordWordBytes) {
      valid_ = false;
      return 0;
    }
    // The first byte is the lowest, so the bytes 02 01 followed by six zeros give 258.
    std::uint64_t value = 0;
    for (std::size_t i = 0; i < kRecordWordBytes; ++i)
      value |= std::uint64_t{bytes_[offset_ + i]} << (8 * i);
    offset_ += kRecordWordBytes;
    return value;
  }

  double nextDouble() { return std::bit_cast<double>(next()); }
  // Counts whole words only, so 20 remaining bytes give 2. The decoder uses it to bound a stored
  // count before allocating for it.
  std::uint64_t wordsLeft() const { return (bytes_.size() - offset_) / kRecordWordBytes; }
  bool valid() const { return valid_; }
  // Compares bytes rather than words, so a tail of 1 to 7 bytes is noticed as well.
  bool atEnd() const { return offset_ == bytes_.size(); }

 private:
  std::span<const std::uint8_t> bytes_;
  std::size_t offset_ = 0;
  bool valid_ = true;
};

PreparedShadow pipelineFailure(std::string message) {
  PreparedShadow result;
  result.message = std::move(message);
  return result;
}

}  // namespace

// The key holds the complete input in place of a hash of it. Doubles go in bit for bit, so the
// smallest change in a coordinate makes a new key, and so does a different order of the same
// casters.
std::vector<std::uint8_t> makeShadowCacheKey(double azimuthDegrees, double elevationDegrees,
                                             std::uint64_t edgeBudget,
                                             std::span<const SolarFootprint> footprints,
                                             std::span<const SolarOpenWall> openWalls) {
  std::vector<std::uint8_t> key;
  appendU64LE(key, kSolarShadowKeyTag);
  appendDouble(key, azimuthDegrees);
  appendDouble(key, elevationDegrees);
  appendU64LE(key, edgeBudget);
  // Each list is preceded by its length. Without the counts, two rings of three points and one
  // ring of six would produce the same words.
  appendU64LE(key, footprints.size());
  for (const SolarFootprint& footprint : footprints) {
    appendDouble(key, footprint.height);
    appendU64LE(key, footprint.loops.size());
    for (const std::vector<Vec2>& ring : footprint.loops) {
      appendU64LE(key, ring.size());
      for (const Vec2 p : ring) {
        appendDouble(key, p.x);
        appendDouble(key, p.y);
      }
    }
  }
  appendU64LE(key, openWalls.size());
  for (const SolarOpenWall& wall : openWalls) {
    appendDouble(key, wall.height);
    appendDouble(key, wall.start.x);
    appendDouble(key, wall.start.y);
    appendDouble(key, wall.end.x);
    appendDouble(key, wall.end.y);
  }
  return key;
}

// The ok flag and the message are not written, since computeSolarShadows stores only successful
// results and the decoder sets ok itself. One ring of four points takes 5 + 1 + 8 = 14 words, or
// 112 bytes.
std::vector<std::uint8_t> encodeShadowRecord(const PreparedShadow& shadow) {
  std::vector<std::uint8_t> record;
  appendU64LE(record, kSolarShadowRecordVersion);
  appendU64LE(record, shadow.sourceCount);
  appendU64LE(record, shadow.boundaryEdgeCount);
  appendU64LE(record, shadow.empty ? 1 : 0);
  appendU64LE(record, shadow.loops.size());
  for (const std::vector<Vec2>& ring : shadow.loops) {
    appendU64LE(record, ring.size());
    for (const Vec2 p : ring) {
      appendDouble(record, p.x);
      appendDouble(record, p.y);
    }
  }
  return record;
}

std::optional<PreparedShadow> decodeShadowRecord(std::span<const std::uint8_t> record,
                                                 std::uint64_t expectedSourceCount) {
  ShadowRecordReader reader(record);
  PreparedShadow shadow;
  const std::uint64_t version = reader.next();
  shadow.sourceCount = reader.next();
  shadow.boundaryEdgeCount = reader.next();
  const std::uint64_t empty = reader.next();
  const std::uint64_t ringCount = reader.next();
  // A record too short for the five header words has left the reader invalid by now, so this one
  // test covers all five reads.
  if (!reader.valid() || version != kSolarShadowRecordVersion || empty > 1) return std::nullopt;
  // Each ring needs at least its count word, so a larger number cannot be genuine. The test has to
  // precede reserve, or a damaged count could ask for a huge allocation.
  if (ringCount > reader.wordsLeft()) return std::nullopt;
  shadow.loops.reserve(ringCount);
  for (std::uint64_t r = 0; r < ringCount; ++r) {
    const std::uint64_t points = reader.next();
    // Two words per point, compared against the words left so that no product can wrap.
    if (!reader.valid() || points < kMinRingPoints || points > reader.wordsLeft() / 2)
      return std::nullopt;
    // The point count has been checked against the words left, so the ring is no larger than the
    // record can fill and the reads below cannot run out.
    std::vector<Vec2> ring(points);
    for (Vec2& p : ring) {
      p.x = reader.nextDouble();
      p.y = reader.nextDouble();
      if (!isFinite(p)) return std::nullopt;
    }
    shadow.loops.push_back(std::move(ring));
  }
  if (!reader.valid() || !reader.atEnd()) return std::nullopt;
  if (shadow.sourceCount != expectedSourceCount) return std::nullopt;
  shadow.empty = empty == 1;
  // The flag and the ring list state the same fact twice, and a record in which they disagree is
  // rejected.
  if (shadow.empty != shadow.loops.empty()) return std::nullopt;
  shadow.ok = true;
  return shadow;
}

PreparedShadow computeSolarShadows(const Document& document, double azimuthDegrees,
                                   double elevationDegrees) {
  const SolarSourceSet sources = collectSolarSources(document, kSolarLeafLimit);
  // A message from the collection means failure, and it is passed on before the cache is touched.
  if (!sources.message.empty()) return pipelineFailure(sources.message);
  const std::vector<std::uint8_t> key = makeShadowCacheKey(
      azimuthDegrees, elevationDegrees, kSolarEdgeBudgetCap, sources.footprints, sources.openWalls);
  SolarCache& cache = *solarCache();
  // A record that does not decode is treated like a miss: control falls through, and the shadow is
  // computed and stored under the same key. The expected source count is that of the footprints
  // alone, without the open walls.
  if (const SolarCache::Record record = cache.find(key)) {
    if (std::optional<PreparedShadow> cached =
            decodeShadowRecord(*record, sources.footprints.size())) {
      return std::move(*cached);
    }
  }
  // These arguments are the ones that went into the key. An input added here has to be added to
  // makeShadowCacheKey too, or a shadow computed for other values would be returned from the
  // cache.
  PreparedShadow result = buildSolarShadow(sources.footprints, azimuthDegrees, elevationDegrees,
                                           kSolarEdgeBudgetCap, sources.openWalls);
  if (result.ok) cache.store(key, encodeShadowRecord(result));
  return result;
}

}  // namespace kv
