// The state one DWG import carries through its roads, and the steps they share.
#pragma once

#include <chrono>
#include <filesystem>
#include <memory>
#include <string>

#include "document/document_settings.h"
#include "dwg/convert/dwg_bridge_run.h"
#include "dwg/dwg_import_options.h"
#include "dwg/validation/dwg_validation_report.h"

namespace kv {

class Document;
namespace kalvgit {
struct SourceLink;
}

namespace dwg_import {

using Clock = std::chrono::steady_clock;

struct ImportRun {
  Document& target;
  const std::filesystem::path& source;
  const DwgImportOptions& options;
  DwgValidationReport& report;
  std::string* error;
  std::shared_ptr<const kalvgit::SourceLink> link;
  Clock::time_point start = Clock::now();
  DraftingSettings settings;  // the target's, aids switched off, restored after the move
  RequestFolder folder;
};

double millisecondsSince(Clock::time_point start);
// Fixed notation with six decimals, locale-independent.
std::string sixDecimals(double value);
// Takes the target's drafting settings with snap master, grid snap and object snap off.
void saveDraftingSettings(ImportRun& run);
// Gives the new document the source path and link, moves it into the target and restores the
// saved drafting settings.
void commitDocument(ImportRun& run, Document& document);
// passed false, the total time when asked, the error; always false.
bool failImport(ImportRun& run, std::string message, bool setTotalTime = true);
// Writes the JSON report when asked; a failure becomes the warning prefix + reason.
void writeReportJson(ImportRun& run, const char* warningPrefix);
// Removes an older report file so a failed import leaves none behind.
void removeOldReportJson(const ImportRun& run);

bool runNativeRoad(ImportRun& run, std::uint8_t backend);
bool runCompatibilityRoad(ImportRun& run);
// The bridge failed with bridgeMessage, which failure says the meaning of: dwgread and the DXF
// import, in the run's request folder.
bool runRecoveryRoad(ImportRun& run, const std::string& bridgeMessage,
                     const DwgBridgeFailure& failure);

}  // namespace dwg_import
}  // namespace kv
