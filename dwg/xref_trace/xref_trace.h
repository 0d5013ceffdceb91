// The reference helpers both importers share: source identities, the search roots of the
// environment, the two trace-line formats and the traversal outcome in the report.
#pragma once

#include <cstdint>
#include <filesystem>
#include <string>
#include <string_view>
#include <vector>

namespace kv {

class XrefPathIndex;
class XrefTraversalGuard;
struct DwgImportOptions;
struct DwgValidationReport;
struct XrefResolution;
struct XrefResolutionOptions;

// The file's identity text when it has one, else its canonical path key; empty only for an
// empty path.
std::string sourceIdentityKey(const std::filesystem::path& path);

// KALVENOR_XREF_PATHS split at ';', items trimmed of blanks and tabs, empty items skipped;
// empty when the variable is unset or empty. The folders are not checked.
std::vector<std::filesystem::path> xrefSearchRootsFromEnvironment();

// What an import hands the resolver: the options' search roots followed by the environment's,
// the options' index depth, and recovery by file name through the path index.
XrefResolutionOptions xrefResolutionContext(const DwgImportOptions& options,
                                            XrefPathIndex& pathIndex);

// "definition=NAME recorded=PATH host=FOLDER status=WORD method=WORD[ resolved=PATH]
// attempts=[...][ recoveryMatches=[...]]", every path in portable form.
std::string formatXrefResolutionTraceLine(std::string_view definitionName,
                                          std::string_view recordedPath,
                                          const std::filesystem::path& hostFolder,
                                          const XrefResolution& resolution);

// "definition=NAME resolved=PATH result=WORD childEntities=N childDefinitions=N".
std::string formatXrefLoadTraceLine(std::string_view definitionName,
                                    const std::filesystem::path& resolvedPath,
                                    std::string_view result, std::uint64_t childEntities,
                                    std::uint64_t childDefinitions);

// Copies the guard's counters, stop reason and trace into the report, with a warning when a
// budget stopped the walk. Nothing without a report.
void xrefTraversalStopReason(DwgValidationReport* report, const XrefTraversalGuard& guard);

}  // namespace kv
