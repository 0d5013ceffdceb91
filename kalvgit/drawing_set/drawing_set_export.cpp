// Exporting the batch: copies, manifest, CTB and optional PDFs built in a staging folder beside
// the destination and published by one create-only rename.
#include <cerrno>
#include <cstring>
#include <exception>
#include <fstream>
#include <optional>
#include <system_error>

#include "core/hash/sha256.h"
#include "document/document.h"
#include "kalvgit/drawing_set/drawing_set.h"
#include "kalvgit/drawing_set/internal/set_export.h"
#include "kalvgit/internal/blob_store.h"
#include "kalvgit/internal/record_text.h"
#include "kalvgit/nonce.h"
#include "kalvgit/repository_layout.h"
#include "kalvgit/snapshot_export.h"
#include "platform/fs/move_file.h"
#include "platform/fs/sync.h"
#include "plot/page_setup/plot_setup.h"
#include "plot/pdf_export/pdf_export.h"
#include "plot/plot_styles/ctb_file.h"
#include "plot/plot_styles/plot_style_table.h"
#include "xref/source_drawing/source_drawing.h"

namespace kv::drawing_binder {
namespace {

using internal::SourceLoader;

// Builds a drawing set in a staging folder beside the destination and renames it into place once
// it is complete. After the inputs are checked, a builder writes the manifest header and CTB, then
// handles each sheet in turn: copy, hash check, load, manifest line and optional PDF. The combined
// PDF comes last because it loads the sources again and compares them with the hashes recorded per
// sheet. Failures come back as a message and exceptions are turned into one, so a single place
// discards the staging folder.
constexpr char kManifestName[] = "Drawing_Set.kvbinder";
constexpr char kCtbName[] = "Drawing_Set.ctb";
constexpr char kBookName[] = "Drawing_Set_A3.pdf";
constexpr char kSourcesFolderName[] = "sources";
constexpr char kPdfFolderName[] = "pdf";
constexpr char kStagingPrefix[] = ".binder-stage-";

// Shared by the single-sheet PDFs and the combined one, so a sheet gets the same page settings in
// both.
PlotPageSetup a3PageSetup() {
  PlotPageSetup setup;
  setup.paperCode = 3;
  setup.landscape = true;
  setup.marginMm = 10.0;
  setup.fitToPage = true;
  setup.scale = 1.0;
  setup.centre = true;
  setup.applyPlotStyles = true;
  setup.unitFactor = 1.0;
  setup.hasWindow = false;
  return setup;
}

// Double quotes around the text, with a backslash before every quote and backslash inside.
std::string manifestQuoted(std::string_view text) {
  std::string out = "\"";
  for (const char c : text) {
    // The text a"b\c is written as "a\"b\\c", so a reader can tell a quote inside a path from the
    // closing one.
    if (c == '"' || c == '\\') out += '\\';
    out += c;
  }
  return out + '"';
}

// "01_plan" for the first sheet from ".../plan.dxf".
std::string sheetBaseName(std::size_t number, const std::filesystem::path& source) {
  std::string name;
  // Two digits keep the files in sheet order when sorted by name: 7 gives "07_" and 12 gives
  // "12_". The number also keeps names apart when drawings from different folders share a stem, as
  // in "01_plan" and "02_plan".
  if (number < 10) name += '0';
  kalvgit::internal::appendDecimal(name, number);
  return name + '_' + kalvgit::portablePath(source.stem());
}

std::string fileNameOf(const std::filesystem::path& path) {
  return kalvgit::portablePath(path.filename());
}

// Must run after the load, so that the batch's table replaces the one in the loaded document.
void applyStyleTable(Document& document, const PlotStyleTable& table) {
  document.plotStyles = table;
  document.plotStyleDisplay = 1;
}

// The source hashed again after a load; a drawing that changed since it was copied would give
// a PDF that does not show the copy.
bool sourceStillMatches(const std::filesystem::path& source, const std::string& copiedHash) {
  // A file that can no longer be hashed yields no value, which compares unequal and so counts as
  // changed.
  return sha256FileHex(source) == copiedHash;
}

// The staging folder while it is filled; everything that fails leaves it for the caller to
// discard.
class SetBuilder {
 public:
  // The file list and the loader are kept by reference, so both must outlive the builder.
  SetBuilder(const std::vector<std::filesystem::path>& files, Style style, bool withPdf,
             std::filesystem::path staging, const SourceLoader& load)
      : files_(files), withPdf_(withPdf), staging_(std::move(staging)), load_(load) {
    buildStyleTable(table_, style);
    styleWord_ = styleName(style);
  }

  // The failure message, or nothing when the staging folder holds the complete set.
  std::optional<std::string> build() {
    // This overload throws on failure; exportDrawingSet catches the exception and still cleans up.
    std::filesystem::create_directory(staging_ / kSourcesFolderName);
    if (withPdf_) std::filesystem::create_directory(staging_ / kPdfFolderName);
    manifest_.open(staging_ / kManifestName, std::ios::binary | std::ios::trunc);
    if (!manifest_.is_open()) return "Cannot create drawing-set manifest";
    manifest_ << "Kalvenor.DrawingBinder.1\nSTYLE " << styleWord_ << '\n';
    std::string reason;
    if (!writeCtbFile(table_, staging_ / kCtbName, &reason)) return "CTB export failed: " + reason;
    // Sheets are handled in batch order and the first failure ends the build, since a set with a
    // sheet missing must not be published.
    for (std::size_t index = 0; index < files_.size(); ++index) {
      if (std::optional<std::string> failure = addSheet(index)) return failure;
    }
    if (withPdf_) {
      std::string error;
      // The page number passed in is used as a zero-based index into the file list. The lambda
      // captures this, so it may be called only while the builder exists.
      const PdfBinderLoader loader = [this](std::uint64_t page, Document& document,
                                            std::string* pageError) {
        return loadPage(page, document, pageError);
      };
      if (!exportPdfBinder(files_.size(), a3PageSetup(), staging_ / kBookName, loader, &error))
        return "Combined PDF export failed (no partial publish): " + error;
    }
    manifest_.flush();
    // Stream errors stick, so this one test after the flush also catches a failed write of any
    // earlier manifest line.
    if (!manifest_) return "Cannot finalize Binder manifest";
    manifest_.close();
    return std::nullopt;
  }

  // For the failure path, where build may have returned or thrown with the manifest still open.
  void closeManifest() {
    if (manifest_.is_open()) manifest_.close();
  }

 private:
  // Takes a zero-based index; the sheet number in file names and manifest is one higher. The
  // manifest line is written only after the copy has been verified, and later failures need not
  // undo it because the whole staging folder is dropped.
  std::optional<std::string> addSheet(std::size_t index) {
    const std::filesystem::path& source = files_[index];
    const std::string baseName = sheetBaseName(index + 1, source);
    const std::filesystem::path copyName = baseName + source.extension().string();
    const std::filesystem::path copy = staging_ / kSourcesFolderName / copyName;
    std::string writtenHash;
    // The copy is not flushed here; exportDrawingSet syncs the file system once before the rename,
    // which covers all copies.
    if (!kalvgit::internal::copyFileExclusive(source, copy, writtenHash,
                                              kalvgit::internal::CopyFlush::kCallerFlushes))
      return "Copy failed: " + fileNameOf(source);
    // Both files are read again after copying, so a source that changed meanwhile or a copy that
    // differs is caught. A file that cannot be hashed counts as a mismatch.
    const std::optional<std::string> sourceHash = sha256FileHex(source);
    const std::optional<std::string> copyHash = sha256FileHex(copy);
    if (!sourceHash || !copyHash || *sourceHash != *copyHash)
      return "Source integrity mismatch: " + fileNameOf(source);
    // Appended once per sheet in batch order, so entry i belongs to files_[i]; loadPage depends on
    // this.
    sourceHashes_.push_back(*sourceHash);

    std::string error;
    // Without PDFs the drawing is loaded only to prove that it can be read and has no xrefs; the
    // document is then dropped.
    if (!withPdf_) {
      Document document;
      if (!load_(source, document, &error)) return "CAD validation failed: " + error;
      // Only the drawing itself is copied, not the files it refers to, so one xref refuses the
      // whole set.
      if (!document.xrefTree.nodes.empty())
        return "XREF dependency bundling unavailable; no incomplete CAD archive published: " +
               fileNameOf(source);
    }
    manifest_ << "SHEET ";
    std::string number;
    kalvgit::internal::appendDecimal(number, index + 1);
    // The first sheet gives a line such as SHEET 1 "/work/plan.dxf" "01_plan.dxf" followed by the
    // hash. The number is not padded here, unlike in the file name.
    manifest_ << number << ' ' << manifestQuoted(kalvgit::portablePath(source)) << ' '
              << manifestQuoted(kalvgit::portablePath(copyName)) << ' ' << *sourceHash << '\n';
    if (!withPdf_) return std::nullopt;

    Document document;
    if (!load_(source, document, &error)) return "CAD import failed (no partial publish): " + error;
    if (!document.xrefTree.nodes.empty())
      return "XREF CAD bundle cannot be exported portably yet; refusing broken relative "
             "references: " +
             fileNameOf(source);
    // The load reads the source and not the copy, so the check has to follow it and precede the
    // plot.
    if (!sourceStillMatches(source, *sourceHash))
      return "Source integrity mismatch: " + fileNameOf(source);
    applyStyleTable(document, table_);
    if (!exportDocumentPdf(document, a3PageSetup(), staging_ / kPdfFolderName / (baseName + ".pdf"),
                           &error))
      return "PDF export failed (no partial publish): " + error;
    return std::nullopt;
  }

  // Loads one page of the combined PDF afresh from its source. The xref and hash checks of
  // addSheet are repeated because the file may have changed since its sheet was added.
  bool loadPage(std::uint64_t page, Document& document, std::string* error) {
    // A page without a recorded hash cannot be verified; it is refused without setting a message.
    if (page >= sourceHashes_.size()) return false;
    const std::filesystem::path& source = files_[page];
    if (!load_(source, document, error)) return false;
    if (!document.xrefTree.nodes.empty()) {
      if (error)
        *error =
            "XREF archive requires portable reference bundling; refusing incomplete CAD copies";
      return false;
    }
    if (!sourceStillMatches(source, sourceHashes_[page])) {
      if (error) *error = "Source integrity mismatch: " + fileNameOf(source);
      return false;
    }
    applyStyleTable(document, table_);
    return true;
  }

  const std::vector<std::filesystem::path>& files_;
  const bool withPdf_;
  const std::filesystem::path staging_;
  const SourceLoader& load_;
  PlotStyleTable table_;
  // A view suffices because styleName returns string literals.
  std::string_view styleWord_;
  std::ofstream manifest_;
  std::vector<std::string> sourceHashes_;
};

Result exported(const std::filesystem::path& destination, std::uint64_t count, bool withPdf) {
  Result result;
  result.ok = true;
  result.message = withPdf ? "Exported CAD copies, CTB, individual PDFs and Drawing_Set_A3.pdf"
                           : "Exported CAD copies and CTB";
  result.outputFolder = destination;
  result.sheetCount = count;
  return result;
}

// An early test that gives a clear message. The name can still be taken during the export, so the
// create-only move makes the final decision.
bool isUnusedDestination(const std::filesystem::path& destination) {
  if (destination.empty()) return false;
  std::error_code error;
  // ENOENT and ENOTDIR both read as not found; any other failure is refused.
  return std::filesystem::status(destination, error).type() ==
         std::filesystem::file_type::not_found;
}

std::optional<std::filesystem::path> createStagingFolder(const std::filesystem::path& parent) {
  const std::string nonce = kalvgit::makeNonce();
  // Without a nonce there is no unique staging name, so the export stops.
  if (nonce.empty()) return std::nullopt;
  const std::filesystem::path staging = parent / (kStagingPrefix + nonce);
  std::error_code error;
  // An existing folder makes this return false without an error, so a folder made by someone else
  // is not adopted.
  if (!std::filesystem::create_directory(staging, error) || error) return std::nullopt;
  return staging;
}

}  // namespace

Result Batch::exportSet(const std::filesystem::path& destination, bool withPdf) const {
  return internal::exportDrawingSet(
      *this, destination, withPdf,
      [](const std::filesystem::path& source, Document& document, std::string* error) {
        return loadSourceDrawing(source, document, error);
      });
}

namespace internal {

Result exportDrawingSet(const Batch& batch, const std::filesystem::path& destination, bool withPdf,
                        const SourceLoader& load) {
  const std::vector<std::filesystem::path>& files = batch.files;
  if (files.empty()) return Result::failure("Add CAD drawings before exporting");
  if (!isUnusedDestination(destination))
    return Result::failure("Choose a new, unused output folder");
  // The paths were checked when added, but a file may have been removed since then.
  for (const std::filesystem::path& file : files) {
    std::error_code error;
    if (!std::filesystem::is_regular_file(file, error))
      return Result::failure("Input CAD file is missing: " + kalvgit::portablePath(file));
  }
  std::filesystem::path parent = destination.parent_path();
  // A bare name such as "Set" has an empty parent and means the current folder.
  if (parent.empty()) parent = ".";
  std::error_code error;
  if (!std::filesystem::is_directory(parent, error))
    return Result::failure("Output parent folder must exist");
  const std::optional<std::filesystem::path> staging = createStagingFolder(parent);
  if (!staging) return Result::failure("Cannot create Binder staging directory");

  SetBuilder builder(files, batch.style, withPdf, *staging, load);
  std::optional<std::string> failure;
  try {
    failure = builder.build();
  } catch (const std::exception& thrown) {
    failure = std::string("Binder export: ") + thrown.what();
  }
  // The sync comes first, so the contents reach the disk before the final name appears. Both steps
  // are skipped after a failed build, and errno is read right after the step that failed.
  if (!failure && (!platform::syncFileSystemOf(*staging) ||
                   !platform::moveDurably(*staging, destination, platform::MoveMode::kCreateOnly)))
    failure = std::string("Could not publish Binder output: ") + std::strerror(errno);
  if (failure) {
    // The manifest is closed before its folder is removed.
    builder.closeManifest();
    kalvgit::discardStagingFolder(*staging);
    return Result::failure(std::move(*failure));
  }
  return exported(destination, files.size(), withPdf);
}

}  // namespace internal

}  // namespace kv::drawing_binder
