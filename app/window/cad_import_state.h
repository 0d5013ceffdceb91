// The background CAD import: the result its task hands back, the importer it runs, and what the
// window keeps while one runs (its progress, start, report and the test hooks).
#pragma once

#include <cstdint>
#include <filesystem>
#include <functional>
#include <optional>
#include <string>

#include "app/shell/cad_import_progress.h"
#include "document/document.h"
#include "document_io/session/document_session_manager.h"
#include "dwg/dwg_import_options.h"
#include "dwg/validation/dwg_validation_report.h"

namespace kv::ui {

struct DwgAsyncResult {
  bool ok = false;  // imported, and its history prepared
  Document document;
  DwgValidationReport report;
  std::optional<PreparedDocument> prepared;
  std::string error;  // UTF-8
  std::filesystem::path sourcePath;
  std::filesystem::path reportPath;
};

// The import itself, by kind (kCadDrawingDwg or kCadDrawingDxf); the real importers unless a
// test puts in its own. Runs on the task's thread.
using CadImporter = std::function<bool(
    int kind, Document& target, const std::filesystem::path& source,
    const DwgImportOptions& options, DwgValidationReport* report, std::string* error)>;

struct CadImportState {
  CadImportProgress cadImportProgress;
  CadImporter cadImporter;
  std::uint64_t cadImportStartMs = 0;
  // The file identity of the validation report the last import wrote; the card opens only it.
  std::string cadReportIdentity;
  // Test hooks: the first runs on the task's thread before the import, the second on the
  // window's thread with the result before it is published.
  std::function<void()> cadImportTaskHook;
  std::function<void(DwgAsyncResult&)> beforeCadImportPublish;
};

}  // namespace kv::ui
