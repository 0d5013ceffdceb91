// Immediate commands that report or measure: CMDSTATS, BLOCKTREE, AREA and SECTIONMOMENT of a
// selection, and SUCH.
#include <string>
#include <vector>

#include "commands/editing/measurement.h"
#include "commands/runtime/command_runtime.h"
#include "commands/runtime/immediate_commands.h"
#include "commands/runtime/number_text.h"
#include "commands/runtime/section_moment_text.h"
#include "document/document.h"
#include "dwg/dwg_semantic_store.h"
#include "dwg/such_object_index.h"

namespace kv {
namespace {

using Reply = CommandReply;

constexpr std::size_t kCommandStatsRows = 30;

// Rows keep the order ranked() returns, and those after the thirtieth are left out. An empty
// record list still produces the heading, followed by a line saying so.
Reply commandStats(CommandRuntime& r) {
  std::string report = "Command runtime statistics (token calls, EWMA microseconds)\n";
  report += "No.  COMMAND  CALLS  EWMA(us)\n";
  const std::vector<CommandUsageRecord> records = r.document->commandUsage.ranked();
  if (records.empty()) report += "No timed command tokens in this document yet.\n";
  for (std::size_t i = 0; i < records.size() && i < kCommandStatsRows; ++i) {
    report += std::to_string(i + 1) + "  " + records[i].name + "  " +
              std::to_string(records[i].calls) + "  " +
              fixedNumberText(records[i].smoothedMicroseconds, 1) + "\n";
  }
  // The request carries just the short message; the table itself travels in the payload set
  // afterwards.
  Reply reply = r.requestHost(kReplyListOverlay, "CMDSTATS: local command timing report");
  reply.payload = std::move(report);
  return reply;
}

// The semantic store describes the tree only when the document has no block definitions of its
// own; otherwise the block table's report is used.
Reply blockTree(CommandRuntime& r) {
  const Document& drawing = *r.document;
  const std::vector<std::string> rows =
      drawing.semanticStore && drawing.blocks.definitions().empty()
          ? drawing.semanticStore->describeBlockTree()
          : drawing.blocks.report();
  Reply reply =
      r.requestHost(kReplyListOverlay, "BLOCKTREE: " + std::to_string(rows.size()) + " row(s)");
  for (std::size_t i = 0; i < rows.size(); ++i) {
    // The break goes before every row but the first, so the text does not end in an empty line.
    if (i != 0) reply.payload += '\n';
    reply.payload += rows[i];
  }
  return reply;
}

// The index is created on first use and kept in the document, so later searches find the same one.
// The reason string in its result decides which message the user sees.
Reply such(CommandRuntime& r) {
  Document& drawing = *r.document;
  if (!drawing.suchIndex) drawing.suchIndex = std::make_shared<SuchObjectIndex>();
  const SuchResult result = drawing.suchIndex->findSimilar(drawing);
  // The specific reasons are tested before the match count, so the user learns why the search
  // could not run instead of reading that nothing was found.
  if (result.reason == "ambiguous" || result.reason == "requires-single-selection") {
    return Reply::failure("SUCH requires exactly one selected geometry object or block.");
  }
  if (result.reason == "unsupported-text") {
    return Reply::failure("SUCH compares geometry shapes. Use FIND for text search.");
  }
  if (result.reason == "unsupported-geometry") {
    return Reply::failure("SUCH does not support this geometry type.");
  }
  if (result.matchCount() == 0) return Reply::failure("SUCH found no similar geometry/block.");
  std::string message =
      "SUCH: " + std::to_string(result.matchCount()) + " match(es) [" + result.reason + "]";
  // Tolerance and worst score are shown only for matches made by this measure.
  if (result.reason == "geometry-rmse") {
    message += " RMSE<=" + fixedNumberText(result.tolerance, 3) +
               " worst=" + fixedNumberText(result.worstScore, 3);
  }
  return r.finishCommand(std::move(message), true);
}

}  // namespace

// Keeps the raw square millimetres in lastArea; the conversion to square metres affects the
// message alone. If the object has no closed area, the earlier lastArea stays.
Reply objectArea(CommandRuntime& r, std::uint64_t id) {
  Document& drawing = *r.document;
  const std::optional<double> value = closedObjectArea(drawing, id);
  if (!value) return Reply::failure("AREA requires a closed POLYLINE/CURVE or Surface.");
  drawing.lastArea = *value;
  return r.finishCommand("Area: " + squareMetreText(*value) + " (Ctrl+V to place text)", false);
}

// Reads the runtime's own id list, not the document's selection, so the caller must fill that list
// first. Success does not finish the command: the label waits in textBuffer and step 1 waits for
// the click that places it.
Reply heldSectionMoment(CommandRuntime& r) {
  if (r.selectedEntityIds.size() != 1) {
    return Reply::failure("SECTIONMOMENT requires exactly one closed POLYLINE/CURVE or Surface.");
  }
  const std::optional<SectionProperties> properties =
      sectionProperties(*r.document, r.selectedEntityIds.front());
  if (!properties) {
    return Reply::failure(
        "SECTIONMOMENT requires one non-degenerate closed POLYLINE/CURVE or Surface.");
  }
  r.textBuffer = sectionMomentLabel(*properties);
  // Set before updatePrompt so that the prompt is built from the new step.
  r.step = 1;
  r.updatePrompt();
  Reply reply;
  reply.changed = true;
  reply.message = sectionMomentText(*properties) + " / click to place text";
  return reply;
}

// An empty result means the name was not handled here, either because it is another command or
// because AREA, SECTIONMOMENT or SUCH came without a suitable selection. CMDSTATS and BLOCKTREE
// need no selection.
ImmediateReply runReportCommand(CommandRuntime& r, const std::string& name) {
  const Document& drawing = *r.document;
  const bool entitiesSelected = !drawing.selectedEntities.empty();
  if (name == "CMDSTATS") return commandStats(r);
  if (name == "BLOCKTREE") return blockTree(r);
  // AREA measures the first selected entity and ignores the rest, while SECTIONMOMENT insists on
  // exactly one.
  if (name == "AREA" && entitiesSelected) return objectArea(r, drawing.selectedEntities.front());
  if (name == "SECTIONMOMENT" && entitiesSelected) {
    // Selected block instances have to be refused here, because heldSectionMoment counts entity
    // ids and would not notice them.
    if (!drawing.selectedInstances.empty()) {
      return Reply::failure("SECTIONMOMENT requires exactly one closed POLYLINE/CURVE or Surface.");
    }
    r.selectedEntityIds = drawing.selectedEntities;
    return heldSectionMoment(r);
  }
  // A selection of any of the three kinds is enough to start the search; findSimilar itself judges
  // whether it is usable.
  if (name == "SUCH" && (entitiesSelected || !drawing.selectedInstances.empty() ||
                         !drawing.selectedSemantic.empty())) {
    return such(r);
  }
  return std::nullopt;
}

}  // namespace kv
