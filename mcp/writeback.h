// Saving every commit of the MCP server back to its drawing file, and taking the commit back
// when the save fails.
#pragma once

#include <cstdint>
#include <filesystem>
#include <string>

namespace kv {

class Document;
class DocumentSessionManager;

struct McpWritebackTarget {
  Document* document = nullptr;
  DocumentSessionManager* sessions = nullptr;
  std::filesystem::path path;
  // The active tab's revision id when the hook last ran (or at load): a commit that recorded
  // no new revision must not make a failed save undo an older, already saved one.
  std::uint64_t lastRevisionId = 0;
};

// The active tab's current revision id; 0 without a session.
std::uint64_t activeRevisionId(DocumentSessionManager& sessions);

// Saves the live document to the path. On failure the commit is undone only when it recorded a
// revision, and error (when given) tells which happened.
bool writebackCommittedDocument(McpWritebackTarget& target, std::string* error);

}  // namespace kv
