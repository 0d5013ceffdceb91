// Sharing the saved drawing: the share dialog with its copy, PDF, path and file-manager
// buttons, the copy of the drawing file published through a staged sibling, and showing the
// file in its folder.
#include <fcntl.h>
#include <unistd.h>

#include <array>
#include <cerrno>
#include <cstring>
#include <filesystem>
#include <stdexcept>
#include <string>

#include "app/app_window.h"
#include "core/io/staged_output_path.h"
#include "platform/fs/exclusive_file.h"
#include "platform/fs/file_descriptor.h"
#include "platform/fs/move_file.h"
#include "platform/fs/sync.h"

namespace kv::ui {

namespace msg = platform::ui;

namespace {

constexpr int kShareCopy = 2001;
constexpr int kSharePdf = 2002;
constexpr int kSharePath = 2003;
constexpr int kShareFileManager = 2004;

// The ids given here come back from showCommandLinkDialog, and share() switches on them, so a new
// button needs a case there too.
msg::CommandLinkDialog shareDialog() {
  return {"Kalvenor | Share",
          "Share the saved drawing",
          "Choose a local file operation. Linked XREFs are not bundled; no automatic uploads.",
          {{kShareCopy, "Copy drawing file", "External XREFs and linked images are not included"},
           {kSharePdf, "Export as PDF", "Create a portable plot with the native PDF exporter"},
           {kSharePath, "Copy drawing path", "Copy the saved file path to the clipboard"},
           {kShareFileManager, "Show in File Explorer", "Select the saved file in its folder"}},
          kShareCopy};
}

// Copies every byte of source into the open descriptor; false with errno set on failure.
bool copyInto(const std::filesystem::path& source, int destination) {
  platform::FileDescriptor input(::open(source.c_str(), O_RDONLY | O_CLOEXEC));
  if (!input.isOpen()) return false;
  // Copies in blocks of up to 65536 bytes, so memory use does not grow with the size of the
  // drawing.
  std::array<char, 1 << 16> buffer;
  for (;;) {
    const ssize_t got = ::read(input.get(), buffer.data(), buffer.size());
    // A signal that interrupts the read before any byte arrives is no failure; trying again loses
    // nothing.
    if (got < 0 && errno == EINTR) continue;
    if (got < 0) return false;
    // Zero bytes means the end of the file; an empty source therefore succeeds at once with
    // nothing written.
    if (got == 0) return true;
    // A read may fill only part of the buffer, so exactly the bytes received are written, not the
    // whole block.
    if (!platform::writeAll(destination, buffer.data(), static_cast<std::size_t>(got)))
      return false;
  }
}

}  // namespace

// Saves first, so that the file on disk holds what is about to be shared, and only then asks for
// its path. Each early exit repaints for itself; the dialog's cases share the one invalidate() at
// the end.
void AppWindow::share() {
  if (!save()) {
    statusText = "Share cancelled: save the drawing before sharing";
    invalidate();
    return;
  }
  const std::filesystem::path path = activeTabPath();
  if (path.empty()) {
    statusText = "Share cancelled: no saved drawing file";
    invalidate();
    return;
  }
  switch (host.showCommandLinkDialog(shareDialog())) {
    case kShareCopy:
      // Reports its outcome through statusText alone and relies on the repaint below.
      copyDrawingFile(path);
      break;
    case kSharePdf:
      runPlot(false);
      break;
    case kSharePath:
      // A missing clipboard and a refused setText end in the same message.
      statusText = clipboard && clipboard->setText(path.string())
                       ? "Drawing path copied to clipboard"
                       : "Share failed: clipboard unavailable";
      break;
    case kShareFileManager:
      statusText = showInFolder(path) ? "Drawing shown in File Explorer"
                                      : "Share failed: File Explorer could not open";
      break;
    // Kept apart from the default case, so a dialog that could not open is not reported as the
    // user's cancellation.
    case msg::kCommandLinkUnavailable:
      statusText = "Share dialog could not be opened";
      break;
    default:
      statusText = "Share cancelled";
      break;
  }
  invalidate();
}

// Either service may be null; the chain then yields false before anything is dereferenced.
bool AppWindow::showInFolder(const std::filesystem::path& file) {
  return fileManager && uriLauncher && platform::showFileInFolder(file, *fileManager, *uriLauncher);
}

void AppWindow::copyDrawingFile(const std::filesystem::path& source) {
  const std::string extension = source.extension().string();
  // extension() keeps its dot, so ".dwg" becomes "dwg". The empty case needs its own branch
  // because substr(1) on an empty string throws.
  const std::string dotless = extension.empty() ? std::string() : extension.substr(1);
  const std::optional<msg::FileChoice> choice = host.chooseFileToSave(
      {"Save As",
       {{"Drawing file (*" + extension + ")", "*" + extension}, {"All files (*.*)", "*.*"}},
       source.filename().string(),
       dotless});
  if (!choice) {
    statusText = "Share copy cancelled";
    return;
  }
  const std::filesystem::path destination(choice->path);
  std::error_code error;
  // Compares the files themselves rather than the path texts, so a link to the source is caught as
  // well. A destination that does not exist yet does not match, and the copy goes on.
  if (std::filesystem::equivalent(source, destination, error) && !error) {
    statusText = "Share cancelled: source and destination are identical";
    return;
  }
  try {
    std::filesystem::path stagedPath;
    platform::FileDescriptor staged;
    // The bytes go to a staged file first, so a copy that fails halfway leaves an existing
    // destination as it was.
    if (!createStagedOutputFile(destination, ".share.tmp", &stagedPath, &staged))
      throw std::runtime_error(std::strerror(errno));
    // Removed again whether or not the copy reaches its place.
    StagedFileGuard guard(stagedPath);
    // The order matters: content, mode, sync, then close, all before the file gets its final name.
    // The chain stops at the first failure, so no later step can overwrite errno before it is
    // read. close() is checked because it too can report a failed write.
    if (!copyInto(source, staged.get()) || !platform::applyDefaultFileMode(staged.get()) ||
        !platform::syncDescriptor(staged.get()) || !staged.close()) {
      statusText = std::string("Share copy failed: ") + std::strerror(errno);
      return;
    }
    if (!platform::moveDurably(stagedPath, destination, platform::MoveMode::kReplaceExisting)) {
      statusText = "Share copy failed: destination could not be published";
      return;
    }
    // After the move the staged name no longer belongs to this copy, so the guard must not remove
    // anything.
    guard.clear();
    statusText = "Drawing file copied (external references not included): " +
                 destination.filename().string();
  } catch (const std::exception& e) {
    // Also catches what the path and string operations above throw, so a failed copy ends as a
    // status text.
    statusText = std::string("Share copy failed: ") + e.what();
  }
}

void AppWindow::showFileLocation() {
  // A drawing without a file gets the Save As step first. Asking for the path again afterwards
  // tells whether that gave it one.
  if (activeTabPath().empty()) saveAs();
  if (activeTabPath().empty()) {
    statusText = "File location unavailable: save the drawing first";
    invalidate();
    return;
  }
  if (!save()) {
    statusText = "File location unavailable: drawing could not be saved";
    invalidate();
    return;
  }
  // The path is read again here, after save(), rather than kept from the checks above.
  statusText = showInFolder(activeTabPath()) ? "Opened file location in Explorer"
                                             : "Could not open file location in Explorer";
  invalidate();
}

}  // namespace kv::ui
