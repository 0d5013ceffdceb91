// LibreCAD's headless load and print through the restricted launcher with a time limit.
#include "bench/support/librecad_peer.h"

#include <stdlib.h>

#include <chrono>
#include <system_error>

#include "platform/process/restricted_process.h"

namespace kv::bench {
namespace {

constexpr const char* kLibreCad = "/usr/bin/librecad";
// Far beyond its time on the largest drawings the benchmarks write.
constexpr std::chrono::seconds kPeerTimeLimit{900};

}  // namespace

bool libreCadInstalled() {
  std::error_code ignored;
  return std::filesystem::exists(kLibreCad, ignored);
}

std::optional<double> libreCadPrintSeconds(const std::filesystem::path& drawing) {
  const std::filesystem::path folder = drawing.parent_path();
  // LibreCAD 2.2 names its PDF after the drawing whatever -o says; either name counts.
  std::filesystem::path named = drawing;
  named.replace_extension(".pdf");
  const std::filesystem::path pdfs[] = {folder / "out.pdf", named};
  std::error_code ignored;
  for (const auto& pdf : pdfs)
    std::filesystem::remove(pdf, ignored);
  // Without a display LibreCAD needs Qt's offscreen platform; the child inherits it.
  ::setenv("QT_QPA_PLATFORM", "offscreen", 1);
  platform::RestrictedProcess process;
  const auto start = std::chrono::steady_clock::now();
  if (!platform::launchRestrictedProcess(
          process, {kLibreCad, "dxf2pdf", "-o", pdfs[0].string(), drawing.string()}, folder))
    return std::nullopt;
  if (process.wait(kPeerTimeLimit) != 0) return std::nullopt;
  const double seconds =
      std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
  for (const auto& pdf : pdfs)
    if (std::filesystem::exists(pdf, ignored)) return seconds;
  return std::nullopt;
}

}  // namespace kv::bench
