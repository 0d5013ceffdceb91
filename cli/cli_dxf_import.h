// The console program's DXF import: the options it imports with and the name of the backend.
#pragma once

#include <filesystem>
#include <string>

namespace kv {

class Document;
struct DwgValidationReport;

// Replaces target by the DXF file's drawing only when the whole import succeeded; references
// resolve from the file's own folder. The report names the backend whatever the outcome.
bool importDxfIntoDocument(Document& target, const std::filesystem::path& path,
                           DwgValidationReport& report, std::string* error);

}  // namespace kv
