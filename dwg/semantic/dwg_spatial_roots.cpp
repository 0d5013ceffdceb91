// The roots block of the DWG spatial index: its fingerprint, its encoding with the spatial record
// codec and the sealed roots shard that a later build of the same drawing adopts.
#include <algorithm>
#include <array>
#include <bit>
#include <cstring>
#include <exception>
#include <new>
#include <span>

#include "core/codec/little_endian.h"
#include "core/hash/fnv1a.h"
#include "core/hash/hex.h"
#include "dwg/semantic/dwg_spatial_index.h"
#include "dwg/semantic/internal/sealed_word_rows.h"
#include "dwg/semantic/internal/spatial_root_layout.h"
#include "kalvdb/sandbox/workspace_sandbox.h"
#include "kalvdb/sealed_store/sealed_store.h"

namespace kv {
namespace {

using namespace spatial_root;

// Hashes the drawing's roots into a fingerprint, which names their shard on disk and is also
// written into the encoded image as its key. reuseRoots reads that shard and checks size, key,
// count and each record against the live roots before it changes the index. encodeRoots builds the
// image afresh, decodes it for its view and stores it under the path and sealed key that
// reuseRoots reads. On success both leave rootImage owning the bytes, rootsView describing them
// and rootsFromCache telling which way they came.
constexpr std::uint64_t kFingerprintStart = 0xF5F0F8716D8C84D3ull;
constexpr std::uint32_t kRootsSchemaStamp = 20260915;
// The codec keeps the writer's key at this header offset.
constexpr std::size_t kHeaderKeyAt = 32;
// The codec frees its blocks as 64-byte aligned arrays; an adopted image is allocated alike.
constexpr std::align_val_t kImageAlignment{64};

// The word is hashed as little-endian bytes, so the fingerprint does not depend on the machine's
// byte order.
std::uint64_t mixWord(std::uint64_t hash, std::uint64_t word) {
  std::array<std::byte, 8> bytes;
  storeU64Le(bytes.data(), word);
  return fnv1a64Update(hash, bytes);
}

// The bit pattern is hashed, not the value: 0.0 and -0.0 give different fingerprints.
std::uint64_t mixDouble(std::uint64_t hash, double value) {
  return mixWord(hash, std::bit_cast<std::uint64_t>(value));
}

// A weight of 0 counts as 1. Encoding, comparison and fingerprint all go through here; if the
// comparison used root.weight itself, a root of weight 0 would not match its own record.
std::uint64_t storedWeight(const DwgSpatialRootRecord& root) {
  return std::max<std::uint64_t>(root.weight, 1);
}

void encodeRecord(std::byte* at, const DwgSpatialRootRecord& root) {
  // The fields end at byte 56; clearing first gives the rest of the record fixed bytes, so equal
  // roots encode alike.
  std::memset(at, 0, kSpatialRecordBytes);
  storeU32Le(at + kRootIndexAt, root.rootIndex);
  storeU32Le(at + kFlagsAt, root.flags);
  storeU64Le(at + kEntityIndexAt, root.entityIndex);
  storeF64Le(at + kMinXAt, root.bounds.minX);
  storeF64Le(at + kMinYAt, root.bounds.minY);
  storeF64Le(at + kMaxXAt, root.bounds.maxX);
  storeF64Le(at + kMaxYAt, root.bounds.maxY);
  storeU64Le(at + kWeightAt, storedWeight(root));
}

bool recordMatches(const std::byte* at, const DwgSpatialRootRecord& root, std::size_t position) {
  // Besides equal fields, the root's index must be its position, so a list out of index order is
  // not adopted.
  return loadU32Le(at + kRootIndexAt) == root.rootIndex && root.rootIndex == position &&
         loadU32Le(at + kFlagsAt) == root.flags &&
         loadU64Le(at + kEntityIndexAt) == root.entityIndex && bounds(at) == root.bounds &&
         weight(at) == storedWeight(root);
}

std::span<const std::uint8_t> bytesOf(const std::string& text) {
  return {reinterpret_cast<const std::uint8_t*>(text.data()), text.size()};
}

}  // namespace

std::uint64_t DwgSpatialIndex::fingerprint(std::span<const DwgSpatialRootRecord> roots,
                                           const Aabb2& bounds, std::uint64_t sourceKey) {
  std::uint64_t h = mixWord(kFingerprintStart, sourceKey);
  h = mixDouble(h, bounds.minX);
  h = mixDouble(h, bounds.minY);
  h = mixDouble(h, bounds.maxX);
  h = mixDouble(h, bounds.maxY);
  // The order of these words is part of the fingerprint: changing it gives other file names, and
  // shards already stored are no longer found.
  h = mixWord(h, roots.size());
  for (const DwgSpatialRootRecord& root : roots) {
    h = mixWord(h, root.rootIndex);
    h = mixWord(h, root.flags);
    h = mixWord(h, root.entityIndex);
    h = mixDouble(h, root.bounds.minX);
    h = mixDouble(h, root.bounds.minY);
    h = mixDouble(h, root.bounds.maxX);
    h = mixDouble(h, root.bounds.maxY);
    h = mixWord(h, storedWeight(root));
  }
  // 0 is kept free, since reuseRoots takes a fingerprint of 0 as nothing to look up.
  return h == 0 ? 1 : h;
}

std::filesystem::path DwgSpatialIndex::rootsShardPath(std::uint64_t fingerprint,
                                                      std::uint64_t rootCount) {
  return WorkspaceSandbox::instance().path() / ("dwg_roots_kvr2_" + hex16(fingerprint) + "_r" +
                                                std::to_string(rootCount) + ".ostrelin64");
}

bool DwgSpatialIndex::reuseRoots(std::span<const DwgSpatialRootRecord> roots,
                                 std::uint64_t fingerprint) {
  if (fingerprint == 0 || roots.empty() || !spatialCodecCacheEnabled()) return false;
  try {
    const std::filesystem::path path = rootsShardPath(fingerprint, roots.size());
    std::vector<std::uint8_t> stored;
    if (!SealedStore::read(path, bytesOf(sealedShardKey("roots:", path)), stored)) return false;
    // The header takes the room of one record, then the records follow: 3 roots make 4 * 64 = 256
    // bytes.
    if (stored.size() != (roots.size() + 1) * kSpatialRecordBytes) return false;
    SpatialRecordCodec::EncodedBlock image;
    image.data.reset(static_cast<std::byte*>(::operator new[](stored.size(), kImageAlignment)));
    image.length = stored.size();
    std::memcpy(image.data.get(), stored.data(), stored.size());
    const SpatialRecordCodec::DecodedView view =
        SpatialRecordCodec::decode(image.data.get(), image.length, {1, 1, 1});
    if (loadU64Le(view.header + kHeaderKeyAt) != fingerprint || view.count != roots.size())
      return false;
    // The fingerprint is only a 64-bit hash, so each record is still compared; two root lists that
    // hash alike would otherwise share a shard.
    for (std::size_t i = 0; i < roots.size(); ++i) {
      if (!recordMatches(view.records + i * kSpatialRecordBytes, roots[i], i)) return false;
    }
    // Members change only from here on, so each false above leaves the index as it was. The view
    // was taken of image's block, so that block has to live on in rootImage.
    rootImage = std::move(image);
    rootsView = view;
    rootsValid = true;
    rootsFromCache = true;
    rootsPath = path;
    return true;
  } catch (const std::exception&) {
    return false;
  }
}

bool DwgSpatialIndex::encodeRoots(std::span<const DwgSpatialRootRecord> roots,
                                  std::uint64_t fingerprint) {
  try {
    std::vector<std::byte> records(roots.size() * kSpatialRecordBytes);
    for (std::size_t i = 0; i < roots.size(); ++i)
      encodeRecord(records.data() + i * kSpatialRecordBytes, roots[i]);
    SpatialRecordCodec::EncodeOptions options;
    // Ends up in the header, where reuseRoots compares it at kHeaderKeyAt.
    options.key = fingerprint;
    options.schemaStamp = kRootsSchemaStamp;
    options.validateRecords = 1;
    rootImage = SpatialRecordCodec::encode(records.data(), roots.size(), options);
    rootsView = SpatialRecordCodec::decode(rootImage.data.get(), rootImage.length, {1, 0, 0});
    rootsValid = true;
    rootsFromCache = false;
    if (spatialCodecCacheEnabled()) {
      const std::filesystem::path path = rootsShardPath(fingerprint, roots.size());
      const std::span<const std::uint8_t> image(
          reinterpret_cast<const std::uint8_t*>(rootImage.data.get()), rootImage.length);
      // A roots shard that cannot be written leaves the roots in memory only.
      if (SealedStore::write(path, bytesOf(sealedShardKey("roots:", path)), image))
        rootsPath = path;
    }
    return true;
  } catch (const std::exception& e) {
    lastError = std::string("spatial codec: ") + e.what();
    // The throw may come after rootImage or rootsValid was set, so image, view, flags and path are
    // reset together.
    rootImage = {};
    rootsView = {};
    rootsValid = false;
    rootsFromCache = false;
    rootsPath.clear();
    return false;
  }
}

}  // namespace kv
