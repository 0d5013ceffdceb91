// The finished CAD import's card over the canvas: "open report" shows the validation report
// this import wrote in the desktop's viewer, "close" dismisses the card.
#include <string>
#include <system_error>

#include "app/app_window.h"
#include "document_io/session/drawing_session_lock.h"
#include "platform/shell/file_location.h"

namespace kv::ui {
namespace {

// The card's place and its buttons' band, from the canvas's bottom-right corner (layout units).
constexpr float kBannerInset = 16.0f;
constexpr float kBannerFromRight = 302.0f;
constexpr float kBannerFromBottom = 98.0f;
constexpr float kButtonTop = 55.0f;
constexpr float kButtonBottom = 77.0f;
constexpr float kOpenLeft = 13.0f;
constexpr float kOpenRight = 140.0f;
constexpr float kCloseLeft = 148.0f;
constexpr float kCloseRight = 273.0f;

// Only the file the import wrote is handed to the desktop: a link, a folder or another file put
// in its place since then is not opened.
bool isTheWrittenReport(const std::filesystem::path& path, const std::string& identity) {
  std::error_code error;
  if (!std::filesystem::is_regular_file(std::filesystem::symlink_status(path, error))) return false;
  return !identity.empty() && fileIdentityText(path) == identity;
}

}  // namespace

bool AppWindow::clickImportReportBanner(DipPoint p) {
  if (progress.active) return false;
  const CadImportProgressState import = cadImport.cadImportProgress.snapshot();
  if (import.running || !import.finished) return false;
  const platform::CanvasRect& canvas = layout.canvas;
  const float left = std::max(canvas.left + kBannerInset, canvas.right - kBannerFromRight);
  const float top = std::max(canvas.top + kBannerInset, canvas.bottom - kBannerFromBottom);
  if (p.y < top + kButtonTop || p.y > top + kButtonBottom) return false;
  if (p.x >= left + kCloseLeft && p.x <= left + kCloseRight) {
    cadImport.cadImportProgress.dismiss();
    invalidate();
    return true;
  }
  if (p.x < left + kOpenLeft || p.x > left + kOpenRight) return false;
  if (import.reportPath.empty()) return true;
  std::error_code error;
  const std::filesystem::path report = std::filesystem::absolute(import.reportPath, error);
  std::string reason;
  if (error || !isTheWrittenReport(report, cadImport.cadReportIdentity)) {
    statusText = "Validation report is not available: " + import.reportPath.filename().string();
  } else if (!uriLauncher->open(platform::fileUriOf(report), &reason)) {
    statusText = "Validation report could not be opened: " + reason;
  }
  invalidate();
  return true;
}

}  // namespace kv::ui
