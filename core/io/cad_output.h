// The save format chosen by a target's extension, the check that a staged DXF or DWG output is
// plausibly complete, and its publication over the target in one step.
#pragma once

#include <filesystem>
#include <string>

namespace kv {

enum class CadSaveFormat : int {
  kNative = 0,       // ".kvbin"
  kDxf = 1,          // ".dxf"
  kDwg = 2,          // ".dwg"
  kUnsupported = 3,  // any other extension, or none
};

// Letter case is ignored. Never throws: a path whose extension cannot be read is unsupported.
CadSaveFormat cadSaveFormatFromExtension(const std::filesystem::path& path) noexcept;

// True when the staged file may be published as the format: at least 32 bytes; a DWG opens
// with "AC10"; a DXF opens with "0\nSECT" and holds "0\nEOF\n" within its last 16 bytes.
bool verifyCadOutput(const std::filesystem::path& staged, CadSaveFormat format,
                     std::string* reason = nullptr);

// Moves the staged file over the target in one rename (replacing an existing target, else
// creating it without replacing anything that appears meanwhile) and flushes the folder. A
// target that is a symbolic link is refused and left alone. On failure the staged file stays
// for the caller to remove.
bool publishCadOutputAtomically(const std::filesystem::path& staged,
                                const std::filesystem::path& target, std::string* reason = nullptr);

}  // namespace kv
