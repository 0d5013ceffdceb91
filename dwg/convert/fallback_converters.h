// The fallback DWG converters, used when the bridge is missing or failed: LibreDWG's dwgread
// and dwg2dxf where a user installed them, and the Core Console script run, reachable only
// through KALVENOR_ACCORECONSOLE. Each turns one DWG into one ASCII DXF file and runs as a
// restricted child with the converter time limit.
#pragma once

#include <filesystem>
#include <string>
#include <string_view>

namespace kv {

// KALVENOR_DWGREAD: set but empty switches the fallback off; a value with a folder part is used
// when it names a regular file (PATH is not searched); a bare value is the name looked up on
// PATH. Unset, "dwgread" is looked up. PATH splits at ':' and skips empty and relative entries;
// only regular files match. Empty when nothing is found.
std::filesystem::path findDwgread();

// Converts with dwgread after checking the program, the source and that the DXF does not exist
// yet; removes a failed or empty DXF. On success the reason is cleared.
bool convertDwgWithDwgread(const std::filesystem::path& program, const std::filesystem::path& dwg,
                           const std::filesystem::path& dxf, std::string* reason);

// KALVENOR_ACCORECONSOLE when it names something that exists, else an empty path.
std::filesystem::path findCoreConsole();

// The Core Console script that writes dxf as ASCII DXF and quits, lines ended by CR LF.
// Throws std::system_error when the DXF path cannot be quoted.
std::string coreConsoleScript(const std::filesystem::path& dxf);

// Converts with Core Console through a script of its own in the workspace, removed afterwards.
bool convertDwgWithCoreConsole(const std::filesystem::path& program,
                               const std::filesystem::path& dwg, const std::filesystem::path& dxf,
                               std::string* reason);

// The first absolute PATH entry (split at ':'; empty and relative entries, which would name the
// current folder, are skipped) that holds something named name; an empty path when none does.
std::filesystem::path findExecutableOnPath(std::string_view name);

// Converts with dwgread without checking anything first. Despite the name no shell is involved:
// the program gets an argument vector.
bool convertDwgWithDwgreadShell(const std::filesystem::path& program,
                                const std::filesystem::path& dwg, const std::filesystem::path& dxf,
                                std::string* reason);

// Converts with dwg2dxf on a copy of the DWG in a request folder of its own, removed afterwards.
bool convertDwgWithDwg2dxf(const std::filesystem::path& program, const std::filesystem::path& dwg,
                           const std::filesystem::path& dxf, std::string* reason);

}  // namespace kv
