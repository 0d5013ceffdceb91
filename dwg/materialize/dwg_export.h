// Saving a drawing as a DWG file: the drawing is written as a DXF file beside the destination,
// the DWG bridge program converts it into a DWG file beside it, and the checked result replaces
// the destination in one step. Both temporary files go whatever the outcome.
#pragma once

#include <chrono>
#include <filesystem>
#include <string>

namespace kv {

class Document;

// The bridge's conversion of one drawing may take this long before it is ended.
inline constexpr std::chrono::milliseconds kDwgExportTimeLimit = std::chrono::minutes(30);

// exportDwgThroughBridge; a std::exception inside becomes false with its text as the reason.
bool exportDwg(const Document& document, const std::filesystem::path& destination,
               std::string* error);

// The export's body. False with one line in error on every refusal and failure; the destination
// is then unchanged.
bool exportDwgThroughBridge(const std::filesystem::path& destination, const Document& document,
                            std::string* error,
                            std::chrono::milliseconds timeLimit = kDwgExportTimeLimit);

// KALVENOR_DWG_BRIDGE when it names a regular file, else "kalvenor-dwg-bridge" beside the
// running program when that is a regular file, else an empty path.
std::filesystem::path locateDwgExportBridge();

// Runs "<bridge> --convert-dxf --input <dxf> --output <dwg> --error-log <log>" through the
// restricted launcher in the output's folder, ending it after timeLimit. True when it exited
// with 0; else error receives the reason, with the first line of the bridge's log when it wrote
// one.
bool runDwgBridgeConvert(const std::filesystem::path& bridge, const std::filesystem::path& inputDxf,
                         const std::filesystem::path& outputDwg,
                         const std::filesystem::path& errorLog, std::string* error,
                         std::chrono::milliseconds timeLimit = kDwgExportTimeLimit);

// True when the file's first 6 bytes are one of the DWG versions AC1014 to AC1032 the
// export accepts.
bool hasDwgVersionSignature(const std::filesystem::path& path);

}  // namespace kv
