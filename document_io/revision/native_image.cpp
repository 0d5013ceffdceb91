// The native image of a checkpoint (the ".kvbin" bytes in memory), the small fingerprint that
// tells whether it must be written again, and reading an image back.
#include <algorithm>
#include <bit>
#include <sstream>
#include <stdexcept>
#include <string>
#include <utility>
#include <vector>

#include "core/codec/binary_record_writer.h"
#include "document/document.h"
#include "document_io/kvbin/kvbin_document.h"
#include "document_io/kvbin/layer_records.h"
#include "document_io/revision/document_checkpoint.h"

namespace kv {

namespace {

// A first floor, not a check of the format: 7 bytes are refused here with their own message, while
// 8 bytes go on to readKvbin.
constexpr std::size_t kMinimumImageBytes = 8;

std::vector<std::uint8_t> bytesOf(const std::string& text) {
  return std::vector<std::uint8_t>(text.begin(), text.end());
}

// All entries sorted by id, equal ids by height; unlike the file, nothing is filtered.
void writeHeights(BinaryRecordWriter& out, const std::unordered_map<std::uint64_t, double>& map) {
  std::vector<std::pair<std::uint64_t, double>> heights(map.begin(), map.end());
  std::sort(heights.begin(), heights.end());
  out.writeU64(heights.size());
  for (const auto& [id, height] : heights) {
    out.writeU64(id);
    out.writeU64(std::bit_cast<std::uint64_t>(height));
  }
}

}  // namespace

// Entities and blocks enter through their revision counters, while layers, scales and heights
// enter by value. This avoids walking the geometry, which is what makes the fingerprint cheaper
// than an image.
bool Document::captureNativeFingerprint(std::vector<std::uint8_t>& out, std::string* error) const {
  try {
    std::ostringstream stream(std::ios::binary);
    BinaryRecordWriter writer{&stream, nullptr, 0};
    // captureCheckpoint reuses an old image when these bytes match, so an edit to entities or
    // blocks has to advance its counter, or the checkpoint would keep the drawing from before the
    // edit.
    writer.writeU64(store.revision);
    writer.writeU64(blocks.revisionStamp());
    writer.writeU32(layers.currentLayerId());
    writer.writeU64(layers.records().size());
    for (const LayerRecord& layer : layers.records())
      writeKvbinLayer(writer, layer);
    // The bits are compared rather than the numbers: 0.0 and -0.0 differ, and a NaN equals itself
    // when its bits are the same.
    writer.writeU64(std::bit_cast<std::uint64_t>(ltScale));
    writer.writeU64(std::bit_cast<std::uint64_t>(celtScale));
    // Each map is preceded by its size, so an entry moving from one map to the other changes the
    // bytes.
    writeHeights(writer, solarHeights);
    writeHeights(writer, blockSolarHeights);
    out = bytesOf(stream.str());
    return true;
  } catch (const std::exception& failure) {
    if (error) *error = failure.what();
    return false;
  }
}

bool Document::captureNativeImage(std::vector<std::uint8_t>& out, std::string* error) const {
  try {
    std::stringstream stream(std::ios::in | std::ios::out | std::ios::binary);
    writeKvbin(*this, stream);
    // Assigned after writeKvbin has returned, so a throw leaves out as it was.
    out = bytesOf(stream.str());
    return true;
  } catch (const std::exception& failure) {
    if (error) *error = failure.what();
    return false;
  }
}

// Restores what the image holds and nothing else; restoreInto adds the revision state and the
// shared stores afterwards.
bool readRevisionImage(Document& target, const DocumentCheckpoint& checkpoint, std::string* error) {
  try {
    const std::vector<std::uint8_t>& image = checkpoint.nativeImage;
    if (image.size() < kMinimumImageBytes) {
      throw std::runtime_error("revision bytecode is too small");
    }
    std::istringstream stream(std::string(image.begin(), image.end()), std::ios::binary);
    // Reading goes into a fresh document, so a broken image cannot leave target half filled.
    Document loaded;
    readKvbin(loaded, stream);
    target = std::move(loaded);
    return true;
  } catch (const std::exception& failure) {
    if (error) *error = failure.what();
    return false;
  }
}

}  // namespace kv
