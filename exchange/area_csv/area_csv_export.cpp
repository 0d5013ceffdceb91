/*
 * Runs the closed-region analysis, turns its report into CSV text and brings that text to the
 * destination by way of a staged file. The order of steps protects a file already there: the text
 * is written, given its file mode, synced and closed under the staged name, and only then moved
 * over the target. The caller's report is filled only once that move has succeeded.
 */
#include "exchange/area_csv/area_csv_export.h"

#include <charconv>
#include <filesystem>

#include "core/io/staged_output_path.h"
#include "platform/fs/exclusive_file.h"
#include "platform/fs/file_descriptor.h"
#include "platform/fs/move_file.h"
#include "platform/fs/sync.h"

namespace kv {
namespace {

bool failAreaCsv(std::string* error, const char* message) {
  if (error) *error = message;
  return false;
}

// Fifteen significant digits in general notation, trailing zeros dropped, whatever the locale.
void appendArea(std::string& text, double value) {
  char buffer[64];
  // The longest result, such as -1.23456789012345e+308, takes 22 characters, so the buffer cannot
  // run out and result.ec needs no check.
  const auto result =
      std::to_chars(buffer, buffer + sizeof buffer, value, std::chars_format::general, 15);
  text.append(buffer, result.ptr);
}

template <typename Integer>
void appendInteger(std::string& text, Integer value) {
  char buffer[24];
  const auto result = std::to_chars(buffer, buffer + sizeof buffer, value);
  text.append(buffer, result.ptr);
}

}  // namespace

std::string formatAreaCsv(const AreaReport& report) {
  std::string text = "entity_id,layer_id,entity_type,area_mm2,area_m2\n";
  for (const AreaRegion& region : report.regions) {
    appendInteger(text, region.entityId);
    text += ',';
    appendInteger(text, region.layerId);
    text += ',';
    text += areaRegionTypeName(region.typeCode);
    text += ',';
    appendArea(text, region.area);
    text += ',';
    // A region of 2500000 mm² ends its row with 2500000,2.5.
    appendArea(text, region.area / kSquareMillimetresPerSquareMetre);
    text += '\n';
  }
  return text;
}

bool exportAreaCsv(Document& document, std::string_view destination, AreaReport* report,
                   std::string* error, const AreaCsvOptions& options) {
  if (destination.empty()) return failAreaCsv(error, "Destination is required");
  AreaReport analysis = collectClosedRegions(document, options);
  // Returning before anything is staged keeps an earlier export from being replaced by a bare
  // header line.
  if (analysis.regions.empty())
    return failAreaCsv(error, "No eligible closed regions on the selected layer");

  const std::filesystem::path target{std::u8string(destination.begin(), destination.end())};
  std::filesystem::path stagedPath;
  platform::FileDescriptor staged;
  try {
    // Created new and exclusive beside the target, never through a link; the name keeps
    // ".tmp.kalvenor." before its unique part.
    std::filesystem::path stageStem = target;
    stageStem += ".tmp.kalvenor";
    if (!createStagedOutputFile(stageStem, "", &stagedPath, &staged))
      return failAreaCsv(error, "Cannot create CSV destination");
  } catch (const std::exception&) {
    return failAreaCsv(error, "Cannot create CSV destination");
  }
  StagedFileGuard guard(stagedPath);
  const std::string text = formatAreaCsv(analysis);
  if (!platform::writeAll(staged.get(), text.data(), text.size()) ||
      !platform::applyDefaultFileMode(staged.get()) || !platform::syncDescriptor(staged.get())) {
    return failAreaCsv(error, "Failed writing area CSV");
  }
  // Closing can still report a write error, so it is checked while the old file is in place.
  if (!staged.close()) return failAreaCsv(error, "Failed closing area CSV");
  if (!platform::moveDurably(stagedPath, target, platform::MoveMode::kReplaceExisting))
    return failAreaCsv(error, "Could not replace CSV destination");
  // After the move the staged name no longer holds our file, so the guard must not act on it.
  guard.clear();
  if (report) *report = std::move(analysis);
  if (error) error->clear();
  return true;
}

}  // namespace kv
