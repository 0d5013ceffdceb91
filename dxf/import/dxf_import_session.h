// The working state of one DXF import: the drawing being built and what it is built from.
#pragma once

#include <cstddef>
#include <cstdint>

#include "document/document.h"

namespace kv {

struct DwgValidationReport;
struct DwgImportOptions;
struct ParsedDxf;

// Warning lists the DXF reader writes stop growing here; the counters beside them go on.
inline constexpr std::size_t kDxfReportWarningLimit = 128;

struct DxfImportSession {
  Document document;                      // reaches the caller only when the whole import succeeds
  DwgValidationReport* report = nullptr;  // may be null
  ParsedDxf* parsed = nullptr;            // read only, except its decoded runs
  const DwgImportOptions* options = nullptr;  // may be null
  double unitScale = 1.0;                     // millimetres per drawing unit
  std::uint64_t materializedRuns = 0;
  std::uint64_t totalRuns = 0;  // model-space runs plus the runs of every parsed block
  std::uint32_t workers = 1;    // the decode's worker count, shown in progress events
};

}  // namespace kv
