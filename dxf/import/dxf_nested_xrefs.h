// The walk through the external references of an imported DXF: resolving each recorded path,
// recording it in the document's reference tree, and reading each referenced drawing far enough
// to follow its own references, under the traversal guard's budgets.
#pragma once

#include <cstdint>
#include <filesystem>
#include <memory>
#include <string>
#include <unordered_map>

namespace kv {

class Document;
class XrefPathIndex;
class XrefTraversalGuard;
struct DwgImportOptions;
struct DwgValidationReport;
struct ParsedDxf;

struct XrefScanResult {
  std::shared_ptr<const ParsedDxf> parsed;  // empty when the scan failed
  std::string error;
};

struct XrefScanRequest {
  std::uint32_t nodeId = 0;
  std::string identity;
  std::filesystem::path resolvedPath;
  std::string recordedPath;
  bool overlay = false;
  std::string detail;
};

// Parsed referenced drawings by file identity, for the whole walk of one import.
using XrefScanCache = std::unordered_map<std::string, std::shared_ptr<const ParsedDxf>>;

void resolveXrefsRecursive(Document& document, const ParsedDxf& host,
                           const std::filesystem::path& hostFolder, const DwgImportOptions& options,
                           DwgValidationReport* report, std::uint32_t parentNodeId,
                           XrefTraversalGuard& guard, XrefPathIndex& pathIndex, std::uint32_t depth,
                           XrefScanCache& cache);

// Converts (a DWG) and parses the referenced file; a converted copy is removed afterwards.
XrefScanResult scanNestedXref(const std::filesystem::path& path);

// A DXF is its own output. A DWG goes through the selected backend into a fresh private request
// folder, which the caller removes with the output. False with the reason otherwise.
bool convertNestedXrefToDxf(const std::filesystem::path& path, std::filesystem::path& dxfPath,
                            std::string* error);

}  // namespace kv
