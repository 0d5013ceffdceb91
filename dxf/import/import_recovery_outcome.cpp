/*
 * Tallies one decoded entity in the session's validation report and, when the entity carries a
 * message, adds a warning that names its type and run index. A session without a report records
 * nothing.
 */
#include <string>

#include "dwg/validation/dwg_validation_report.h"
#include "dxf/import/dxf_import_session.h"
#include "dxf/import/import_recovery.h"

namespace kv {
namespace {

const char* warningPrefix(DecodedDxfStatus status) {
  switch (status) {
    case DecodedDxfStatus::kQuarantined:
      return "Quarantined ";
    case DecodedDxfStatus::kUnsupported:
      return "Unsupported ";
    default:
      return "Approximate ";
  }
}

}  // namespace

void recordImportRecoveryOutcome(DxfImportSession& session, const DecodedDxfEntity& entity,
                                 std::uint64_t runIndex) {
  DwgValidationReport* report = session.report;
  if (report == nullptr) return;
  const bool refused = entity.status == DecodedDxfStatus::kQuarantined ||
                       entity.status == DecodedDxfStatus::kUnsupported;
  // A quarantined entity is counted here and again below among the unsupported ones, so the two
  // totals overlap.
  if (entity.status == DecodedDxfStatus::kQuarantined) ++report->quarantinedEntities;
  if (refused) {
    ++(entity.geometric ? report->unsupportedGeometricEntities : report->unsupportedEntities);
  } else if (entity.approximated) {
    ++report->unsupportedGeometricEntities;
  }
  // The counters above keep rising once the warning list is full; only the text is dropped.
  if (!entity.message.empty() && report->warnings.size() < kDxfReportWarningLimit) {
    report->warnings.push_back(warningPrefix(entity.status) + entity.typeName + " row " +
                               std::to_string(runIndex) + ": " + entity.message);
  }
}

}  // namespace kv
