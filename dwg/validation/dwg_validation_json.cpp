// The JSON file of a DWG validation report, written beside its target and moved into place.
#include "dwg/validation/dwg_validation_report.h"

#include <cmath>
#include <exception>
#include <string_view>

#include "core/encoding/utf8.h"
#include "dwg/validation/internal/report_numbers.h"
#include "platform/fs/exclusive_file.h"
#include "platform/fs/file_descriptor.h"
#include "platform/fs/move_file.h"
#include "platform/fs/sync.h"
#include "platform/random.h"

namespace kv {
namespace {

using validation_internal::formatDouble;
using validation_internal::formatUnsigned;

// Paths and warnings can hold any byte: control bytes become \u escapes and bytes that do not
// form UTF-8 become U+FFFD, so the file always parses.
std::string jsonString(std::string_view text) {
  static constexpr char kHex[] = "0123456789abcdef";
  std::string out = "\"";
  // No step in the header: each branch moves i on by the bytes it used up, one for an escape or a
  // replaced byte, two to four for a copied UTF-8 sequence. A new branch must advance i too, or
  // the loop never ends.
  for (std::size_t i = 0; i < text.size();) {
    const auto byte = static_cast<unsigned char>(text[i]);
    // The characters with a short escape are handled first; the continue in each case belongs to
    // the for loop, so a handled byte never reaches the tests below the switch.
    switch (byte) {
      case '\t':
        out += "\\t";
        ++i;
        continue;
      case '\n':
        out += "\\n";
        ++i;
        continue;
      case '\r':
        out += "\\r";
        ++i;
        continue;
      case '"':
        out += "\\\"";
        ++i;
        continue;
      case '\\':
        out += "\\\\";
        ++i;
        continue;
      default:
        break;
    }
    if (byte < 0x20 || byte == 0x7F) {
      out += "\\u00";
      out += kHex[byte >> 4];
      out += kHex[byte & 15];
      ++i;
      continue;
    }
    if (byte < 0x80) {
      out += static_cast<char>(byte);
      ++i;
      continue;
    }
    // The lead byte alone suggests the length, so this is a guess until the check below. A stray
    // continuation byte such as 0x82 also gets 2 here and is then refused by isValidUtf8.
    const std::size_t length = byte >= 0xF0 ? 4 : byte >= 0xE0 ? 3 : 2;
    const std::string_view sequence = text.substr(i, length);
    // substr stops at the end of the text, so a sequence cut off there comes back shorter than
    // length and counts as invalid.
    if (sequence.size() == length && isValidUtf8(sequence)) {
      out += sequence;
      i += length;
    } else {
      out += "\\ufffd";
      ++i;
    }
  }
  out += '"';
  return out;
}

// JSON has no infinity or NaN.
std::string number(double value, int digits) {
  // digits counts significant digits, not decimals: with 6, 1234567.0 is written as 1.23457e+06,
  // which is still a valid JSON number.
  return std::isfinite(value) ? formatDouble(value, digits) : "null";
}

// Collects the members of one top-level JSON object as text, in the order of the calls. Duplicate
// keys are not detected, so the caller has to keep them unique.
class JsonLines {
 public:
  // The key is escaped here but the value is inserted as it stands, so it must already be JSON: a
  // plain string has to go through s(), which quotes it.
  void member(std::string_view key, const std::string& value) {
    separate();
    text_ += "  " + jsonString(key) + ": " + value;
  }
  void u(std::string_view key, std::uint64_t value) { member(key, formatUnsigned(value)); }
  void b(std::string_view key, bool value) { member(key, value ? "true" : "false"); }
  void s(std::string_view key, std::string_view value) { member(key, jsonString(value)); }
  void d6(std::string_view key, double value) { member(key, number(value, 6)); }
  // 17 significant digits are enough to read back the very same double, where 6 would round it;
  // the price is longer text, 0.1 becoming 0.10000000000000001.
  void d17(std::string_view key, double value) { member(key, number(value, 17)); }
  // Doesn't go through member() because writeBoundsJson writes the indent and the key itself; only
  // the comma before it has to come from here.
  void bounds(std::string_view key, const Aabb2& box) {
    separate();
    writeBoundsJson(text_, key, box);
  }
  // One item per line, with a comma after each but the last, since JSON allows no trailing comma.
  // An empty list skips the loop and leaves just the two brackets, which is still a valid array.
  void list(std::string_view key, const std::vector<std::string>& items) {
    std::string value = "[";
    for (std::size_t i = 0; i < items.size(); ++i) {
      value += "\n    " + jsonString(items[i]) + (i + 1 < items.size() ? "," : "");
    }
    value += "\n  ]";
    member(key, value);
  }
  // Wraps what was collected without clearing it. The last member has no comma behind it because
  // separate() writes commas only in front of a following one.
  std::string finish() { return "{\n" + text_ + "\n}\n"; }

 private:
  // Must run before each member is appended: empty text means the first member, which gets no
  // comma.
  void separate() {
    if (!text_.empty()) text_ += ",\n";
  }
  std::string text_;
};

// Lists the members by hand, so a field added to the report reaches the file only when a line is
// added here. The keys are what readers of the file look up; renaming one breaks them even though
// the code still compiles.
std::string reportJson(const DwgValidationReport& r) {
  JsonLines j;
  j.b("passed", r.passed);
  j.b("compatibilityRecoveryUsed", r.compatibilityRecoveryUsed);
  // Worked out from the counters at this moment, like xrefStatus further down, so both agree with
  // the numbers written in the same file.
  j.s("status", r.statusText());
  j.s("backend", r.backend);
  j.s("source", r.source.string());
  j.s("canonicalDxf", r.canonicalDxf.string());
  j.u("entities", r.entities);
  j.u("layers", r.layers);
  j.u("blocksFlattened", r.blocksFlattened);
  j.u("blockInstancesPreserved", r.blockInstancesPreserved);
  j.u("blockLeavesMaterialized", r.blockLeavesMaterialized);
  j.u("blockCompositions", r.blockCompositions);
  j.u("unsupportedEntities", r.unsupportedEntities);
  j.u("unsupportedGeometricEntities", r.unsupportedGeometricEntities);
  j.u("quarantinedEntities", r.quarantinedEntities);
  j.u("propertyRows", r.propertyRows);
  j.u("propertyWorkingSetBytes", r.propertyWorkingSetBytes);
  j.u("detectedL3Bytes", r.detectedL3Bytes);
  j.b("propertyWorkingSetFitsL3", r.propertyWorkingSetFitsL3);
  j.b("numaEnabled", r.numaEnabled);
  j.u("numaNodes", r.numaNodes);
  j.u("numaShards", r.numaShards);
  j.b("parallelDecodeEnabled", r.parallelDecodeEnabled);
  j.b("shuffledDecode", r.shuffledDecode);
  j.u("decodeWorkers", r.decodeWorkers);
  j.u("decodeJobs", r.decodeJobs);
  j.s("gpuSceneMode", r.gpuSceneMode);
  j.s("gpuSceneBackend", r.gpuSceneBackend);
  j.u("gpuScenePrototypes", r.gpuScenePrototypes);
  j.u("gpuSceneVertices", r.gpuSceneVertices);
  j.u("gpuSceneInstances", r.gpuSceneInstances);
  j.u("gpuSceneBvhNodes", r.gpuSceneBvhNodes);
  j.u("gpuSceneHostBytes", r.gpuSceneHostBytes);
  j.u("gpuSceneDeviceBytes", r.gpuSceneDeviceBytes);
  j.b("gpuSceneCompiledOnGpu", r.gpuSceneCompiledOnGpu);
  j.d6("nativeProbeMs", r.nativeProbeMs);
  j.s("nativeSignature", r.nativeSignature);
  j.u("nativeReleaseYear", r.nativeReleaseYear);
  j.u("nativeFileBytes", r.nativeFileBytes);
  j.u("nativeSampledBytes", r.nativeSampledBytes);
  j.d6("nativeEntropyBitsPerByte", r.nativeEntropyBitsPerByte);
  j.d6("nativeZeroRatio", r.nativeZeroRatio);
  j.d6("nativeAsciiRatio", r.nativeAsciiRatio);
  j.u("nativeFingerprint", r.nativeFingerprint);
  j.u("nativeWorkloadScore", r.nativeWorkloadScore);
  j.u("nativeChunkBytes", r.nativeChunkBytes);
  j.u("nativeChunkCount", r.nativeChunkCount);
  j.u("nativeDecoderWorkers", r.nativeDecoderWorkers);
  j.u("nativeNormalizeWorkers", r.nativeNormalizeWorkers);
  j.b("nativeManifestBackendAvailable", r.nativeManifestBackendAvailable);
  j.b("nativeManifestReady", r.nativeManifestReady);
  j.b("nativeManifestReused", r.nativeManifestReused);
  j.u("nativeManifestRows", r.nativeManifestRows);
  j.u("nativeManifestWorkers", r.nativeManifestWorkers);
  j.u("nativeManifestSampleMicros", r.nativeManifestSampleMicros);
  j.u("nativeManifestEncodeMicros", r.nativeManifestEncodeMicros);
  j.b("nativeDecoderFallback", r.nativeDecoderFallback);
  j.d6("bridgeMs", r.bridgeMs);
  j.d6("stagingReadMs", r.stagingReadMs);
  j.d6("semanticIndexMs", r.semanticIndexMs);
  j.s("semanticRootIndexBackend", r.semanticRootIndexBackend);
  j.u("semanticRootIndexRows", r.semanticRootIndexRows);
  j.u("semanticKalvDbShards", r.semanticKalvDbShards);
  j.u("semanticRootIndexQueries", r.semanticRootIndexQueries);
  j.u("semanticKalvDbFileReuses", r.semanticKalvDbFileReuses);
  j.u("semanticKalvDbCacheHits", r.semanticKalvDbCacheHits);
  j.u("semanticKalvDbCacheMisses", r.semanticKalvDbCacheMisses);
  j.u("semanticKalvDbCacheBytes", r.semanticKalvDbCacheBytes);
  j.u("semanticKalvDbCacheEntries", r.semanticKalvDbCacheEntries);
  j.b("semanticSpatialCodecPacked", r.semanticSpatialCodecPacked);
  j.u("semanticSpatialCodecRecords", r.semanticSpatialCodecRecords);
  j.u("semanticSpatialCodecBytes", r.semanticSpatialCodecBytes);
  j.u("semanticSpatialCodecFileReuses", r.semanticSpatialCodecFileReuses);
  j.d6("gpuSceneCompileMs", r.gpuSceneCompileMs);
  j.d6("totalImportMs", r.totalImportMs);
  j.bounds("bounds", r.bounds);
  j.bounds("denseFitBounds", r.denseFitBounds);
  j.d6("boundsInflationRatio", r.boundsInflationRatio);
  j.u("stagedXrefDefinitions", r.stagedXrefDefinitions);
  j.u("stagedOverlayDefinitions", r.stagedOverlayDefinitions);
  j.u("stagedXrefInsertUses", r.stagedXrefInsertUses);
  j.u("xrefsDiscovered", r.xrefsDiscovered);
  j.u("xrefsResolved", r.xrefsResolved);
  j.u("xrefsMissing", r.xrefsMissing);
  j.u("xrefsLoadFailed", r.xrefsLoadFailed);
  j.u("xrefsCycles", r.xrefsCycles);
  j.u("xrefsAmbiguous", r.xrefsAmbiguous);
  j.u("xrefTraversalUniqueAssets", r.xrefTraversalUniqueAssets);
  j.u("xrefTraversalPlacementUses", r.xrefTraversalPlacementUses);
  j.u("xrefTraversalLoads", r.xrefTraversalLoads);
  j.u("xrefTraversalRepeatedExpansionSkips", r.xrefTraversalRepeatedExpansionSkips);
  j.u("xrefTraversalCycleSkips", r.xrefTraversalCycleSkips);
  j.u("xrefTraversalBudgetStops", r.xrefTraversalBudgetStops);
  j.u("xrefTraversalDeepestDepth", r.xrefTraversalDeepestDepth);
  j.s("xrefTraversalStopReason", r.xrefTraversalStopReason);
  j.s("xrefPathIndexBackend", r.xrefPathIndexBackend);
  j.u("xrefPathIndexRows", r.xrefPathIndexRows);
  j.u("xrefPathIndexQueries", r.xrefPathIndexQueries);
  j.d6("xrefPathIndexBuildMs", r.xrefPathIndexBuildMs);
  j.s("xrefStatus", r.xrefStatusText());
  j.u("stagedInsertEntities", r.stagedInsertEntities);
  j.u("xclipInstances", r.xclipInstances);
  j.u("xclipXrefInstances", r.xclipXrefInstances);
  j.u("xclipVertices", r.xclipVertices);
  j.u("xrefSourceEntities", r.xrefSourceEntities);
  j.u("xrefGraftedEntities", r.xrefGraftedEntities);
  // The entity classes go into a nested object of their own, built from this table; a further
  // class needs only another row.
  const std::pair<const char*, std::uint64_t> classes[] = {{"blockDefinitions", r.blockDefinitions},
                                                           {"blockInserts", r.blockInserts},
                                                           {"lines", r.lines},
                                                           {"points", r.points},
                                                           {"polylines", r.polylines},
                                                           {"curves", r.curves},
                                                           {"annotations", r.annotations},
                                                           {"surfaces", r.surfaces},
                                                           {"deferred", r.deferred}};
  // JsonLines holds a single level, so the inner object is put together as text, indented by four
  // spaces, and handed to member() as a finished value.
  std::string classification = "{";
  for (std::size_t i = 0; i < std::size(classes); ++i) {
    classification += "\n    " + jsonString(classes[i].first) + ": " +
                      formatUnsigned(classes[i].second) + (i + 1 < std::size(classes) ? "," : "");
  }
  classification += "\n  }";
  j.member("classification", classification);
  j.u("functionPrimitives", r.functionPrimitives);
  j.u("functionSamples", r.functionSamples);
  // The error figures are written with full precision, so that tiny differences between two
  // imports stay visible.
  j.d17("functionMaxErrorMm", r.functionMaxErrorMm);
  j.d17("functionRmsErrorMm", r.functionRmsErrorMm);
  j.d17("phaseRoundTripMaxErrorMm", r.phaseRoundTripMaxErrorMm);
  j.u("sourceFunctionHash", r.sourceFunctionHash);
  j.u("importedFunctionHash", r.importedFunctionHash);
  j.list("xrefSearchTrace", r.xrefSearchTrace);
  j.list("xrefLoadTrace", r.xrefLoadTrace);
  j.list("xrefTraversalTrace", r.xrefTraversalTrace);
  j.list("checks", r.checks);
  j.list("warnings", r.warnings);
  j.list("diagnostics", r.diagnostics);
  return j.finish();
}

}  // namespace

// Appends indent, key and value but no comma or line break; separating it from its neighbours is
// the caller's part.
void writeBoundsJson(std::string& out, std::string_view key, const Aabb2& box) {
  out += "  " + jsonString(key) + ": ";
  // A box with min above max, or with a NaN, fails the comparisons. Infinite corners can pass
  // them, as -inf <= inf holds, hence the separate finite tests. A box of zero width or height is
  // usable.
  const bool usable = box.minX <= box.maxX && box.maxY >= box.minY && std::isfinite(box.minX) &&
                      std::isfinite(box.minY) && std::isfinite(box.maxX) && std::isfinite(box.maxY);
  if (!usable) {
    out += "null";
    return;
  }
  out += "{\"minX\": " + formatDouble(box.minX, 6) + ", \"minY\": " + formatDouble(box.minY, 6) +
         ", \"maxX\": " + formatDouble(box.maxX, 6) + ", \"maxY\": " + formatDouble(box.maxY, 6) +
         "}";
}

// Returns false on failure with the cause in reason, if one was given; on success reason is left
// untouched.
bool DwgValidationReport::writeJson(const std::filesystem::path& target,
                                    std::string* reason) const {
  constexpr const char* kCannotCreate = "cannot create DWG validation JSON";
  try {
    // The whole text is built before any file exists, so a failure while building it leaves
    // nothing on disk.
    const std::string text = reportJson(*this);
    // The temporary name extends the target's own, which keeps it in the same directory, so the
    // move needs no copy between file systems. The random part keeps two writers of one target
    // from sharing a temporary file.
    std::filesystem::path staged = target;
    staged += "." + platform::randomHex(8) + ".tmp";
    platform::FileDescriptor file(platform::createExclusiveFile(staged));
    if (!file.isOpen()) {
      if (reason) *reason = kCannotCreate;
      return false;
    }
    // The order matters: the data must be written completely and synced before the move, or a
    // crash could leave the target's name on an incomplete file. The first step to fail skips the
    // rest.
    const bool written = platform::applyDefaultFileMode(file.get()) &&
                         platform::writeAll(file.get(), text.data(), text.size()) &&
                         platform::syncDescriptor(file.get());
    // Closed explicitly, whether or not writing succeeded, because a close can still report a
    // write error and that has to be known before the old target is replaced.
    const bool closed = file.close();
    std::string moveReason;
    // After a failed write or close the move isn't tried, so an existing target keeps its old
    // content and moveReason stays empty.
    if (!written || !closed ||
        !platform::moveDurably(staged, target, platform::MoveMode::kReplaceExisting, &moveReason)) {
      // Removing the temporary file is best effort: the error_code overload reports a failure
      // without throwing, and the cause given to the caller remains the original one.
      std::error_code ignored;
      std::filesystem::remove(staged, ignored);
      if (reason) *reason = moveReason.empty() ? kCannotCreate : moveReason;
      return false;
    }
    return true;
  } catch (const std::exception& e) {
    // Exceptions such as a failed allocation end here as an ordinary false, so callers need to
    // check only the result.
    if (reason) *reason = e.what();
    return false;
  }
}

}  // namespace kv
