// The JSON answers of the seven read tools, written key by key in their fixed order.
#pragma once

#include <string>
#include <utility>
#include <vector>

#include "mcp/tool_service.h"
#include "mcp/xref_entry.h"

namespace kv {

class Document;

inline McpReadResult readAnswer(std::string json) {
  return {true, std::move(json), {}};
}
inline McpReadResult readRefusal(std::string message) {
  return {false, {}, std::move(message)};
}

std::string documentInfoAnswer(const Document& document);
std::string selectionAnswer(const Document& document);
std::string layersAnswer(const Document& document);
McpReadResult entityAnswer(Document& document, const McpReadArguments& arguments);
std::string xrefsAnswer(const std::vector<McpXrefEntry>& rows);
McpReadResult distanceAnswer(const McpReadArguments& arguments);
McpReadResult areaAnswer(const Document& document, const McpReadArguments& arguments);

}  // namespace kv
