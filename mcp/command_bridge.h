// Write tools of the MCP server as deterministic document changes: a tool's command runs on a
// scratch copy of the live drawing, fed with the client's inputs, and the result waits as a
// preview. A commit replaces the live drawing by the result only while the live drawing is still
// the one the preview began from, and records it in the session's undo journal.
#pragma once

#include <cstdint>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "document_io/revision/document_checkpoint.h"
#include "mcp/command_input.h"
#include "mcp/xref_entry.h"

namespace kv {

class Document;
class DocumentSessionManager;

struct McpPreview {
  std::string toolName;
  std::string commandName;
  DocumentCheckpoint before;  // the live drawing when the preview was made
  DocumentCheckpoint after;   // the scratch drawing after the command
  // select_entities: the chosen ids; command tools: the scratch selection after the command.
  std::vector<std::uint64_t> selectionEntityIds;
  std::vector<std::uint64_t> selectionBlockIds;
  bool selectionPreview = false;
  bool valid = false;
  std::uint64_t entitiesBefore = 0;
  std::uint64_t entitiesAfter = 0;
  std::uint64_t layersBefore = 0;
  std::uint64_t layersAfter = 0;
  std::uint64_t selectionBefore = 0;
  std::uint64_t selectionAfter = 0;
  bool documentChanged = false;
  std::string message;
};

// Used from the server's one request thread.
class McpCommandBridge {
 public:
  // Both must outlive the bridge.
  McpCommandBridge(Document& document, DocumentSessionManager& sessions);

  // Empties preview, then fills it; true when the preview is complete. The live drawing is
  // never changed.
  bool preview(std::string_view toolName, std::span<const McpCommandInput> inputs,
               McpPreview& preview, std::string* error = nullptr);
  // True when the live drawing now holds the preview's result; on failure it is as it was.
  bool commit(const McpPreview& preview, std::string* error = nullptr);
  // The rows of query_xrefs: the live registry's placements when it is alive, else the stored
  // reference tree's nodes. Throws std::system_error for a path that is not UTF-8.
  std::vector<McpXrefEntry> listXrefs() const;

  Document& document() const { return *document_; }

 private:
  bool previewSelection(std::span<const McpCommandInput> inputs, McpPreview& preview,
                        std::string* error) const;
  bool previewCommand(std::span<const McpCommandInput> inputs, McpPreview& preview,
                      std::string* error) const;
  bool commitCommand(const McpPreview& preview, std::string* error);

  Document* document_;
  DocumentSessionManager* sessions_;
};

}  // namespace kv
