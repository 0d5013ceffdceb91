// LibreCAD 2.2 (Debian `librecad`) as the outside peer of the import benchmarks: its headless
// dxf2pdf loads a drawing and prints it, so the run's time less that of a one-entity file bounds
// its loading from above.
#pragma once

#include <filesystem>
#include <optional>

namespace kv::bench {

bool libreCadInstalled();

// Seconds of `librecad dxf2pdf -o out.pdf drawing` on the offscreen Qt platform, run through the
// restricted launcher in the drawing's folder under a time limit; none when it did not finish
// with a PDF (LibreCAD refuses files it cannot read by exiting with its usage text).
std::optional<double> libreCadPrintSeconds(const std::filesystem::path& drawing);

}  // namespace kv::bench
