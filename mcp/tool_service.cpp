/*
 * Answers read tools from the live document and carries write tools through two stages. A read
 * finds its row in the tool registry and goes to one answer builder, while a write is previewed by
 * the bridge and stored under a new id. Commit and discard both take the entry out of the store,
 * so an id works once.
 */
#include "mcp/tool_service.h"

#include <algorithm>
#include <exception>
#include <utility>

#include "mcp/internal/read_answers.h"
#include "mcp/tool_registry.h"

namespace kv {

McpReadResult McpToolService::runReadTool(std::string_view name,
                                          const McpReadArguments& arguments) {
  const std::optional<McpToolRecord> record = findMcpTool(name);
  if (!record) return readRefusal("MCP service: unknown tool");
  if (record->previewTool != 0) {
    return readRefusal("MCP service: write tool requires preview/commit");
  }
  Document& document = bridge_->document();
  // The case numbers are row positions in McpToolRegistry, so moving a read row there means
  // renumbering the cases here.
  switch (record->id & 0xFF) {
    case 0:
      return readAnswer(documentInfoAnswer(document));
    case 1:
      return readAnswer(selectionAnswer(document));
    case 2:
      return readAnswer(layersAnswer(document));
    case 3:
      return entityAnswer(document, arguments);
    case 4:
      // A reference path that is not UTF-8 must not end the server; the client hears why.
      try {
        return readAnswer(xrefsAnswer(bridge_->listXrefs()));
      } catch (const std::exception& error) {
        return readRefusal(error.what());
      }
    case 5:
      return distanceAnswer(arguments);
    case 6:
      return areaAnswer(document, arguments);
    default:
      return readRefusal("MCP service: read route not implemented");
  }
}

McpPreviewSummary McpToolService::createPreview(std::string_view name,
                                                std::span<const McpCommandInput> inputs,
                                                std::string* error) {
  McpPreview preview;
  McpPreviewSummary summary;
  if (!bridge_->preview(name, inputs, preview, error)) return summary;
  // Eviction waits until the bridge has succeeded, so a failed preview costs no stored one. Ids
  // count upwards, so the smallest key is the oldest: with 16 stored, one goes and the new one
  // makes 16 again.
  while (previews_.size() >= kMcpPreviewStoreLimit) {
    const auto oldest =
        std::min_element(previews_.begin(), previews_.end(),
                         [](const auto& a, const auto& b) { return a.first < b.first; });
    previews_.erase(oldest);
  }
  std::uint64_t id = nextPreviewId++;
  // 0 is the id of a summary without a preview, so a wrapped counter skips it: this preview gets 1
  // and the next 2.
  if (id == 0) {
    id = 1;
    nextPreviewId = 2;
  }
  // The summary is filled before the preview is moved into the store below.
  summary.previewId = id;
  summary.entitiesBefore = preview.entitiesBefore;
  summary.entitiesAfter = preview.entitiesAfter;
  summary.layersBefore = preview.layersBefore;
  summary.layersAfter = preview.layersAfter;
  summary.selectionBefore = preview.selectionBefore;
  summary.selectionAfter = preview.selectionAfter;
  summary.documentChanged = preview.documentChanged;
  summary.message = preview.message;
  summary.ok = true;
  previews_.insert_or_assign(id, std::move(preview));
  return summary;
}

bool McpToolService::commitPreview(std::uint64_t previewId, std::string* error) {
  const auto found = previews_.find(previewId);
  if (found == previews_.end()) {
    if (error) *error = "MCP service: preview id not found";
    return false;
  }
  // Moved out first, because erase destroys the stored object and commit still needs it.
  const McpPreview preview = std::move(found->second);
  previews_.erase(found);
  return bridge_->commit(preview, error);
}

bool McpToolService::discardPreview(std::uint64_t previewId) {
  return previews_.erase(previewId) != 0;
}

}  // namespace kv
