// Sealing the draft into a delivery, and reading, listing and loading deliveries.
#include "kalvgit/binder_draft.h"

#include <algorithm>
#include <system_error>

#include "core/hash/hex.h"
#include "core/hash/sha256.h"
#include "kalvgit/file_services.h"
#include "kalvgit/internal/path_checks.h"
#include "kalvgit/nonce.h"
#include "kalvgit/repository.h"
#include "kalvgit/repository_layout.h"

namespace kv::drawing_binder {
namespace {

using kalvgit::Status;

// Turns the sheets of a draft into a stored delivery record named after its SHA-256 id, and brings
// such records back. Sealing checks the sheets against their commits, derives the id from the
// serialized record and publishes the file. Listing and loading both go through readDelivery,
// which repeats the commit checks, so a record whose commits can no longer be found is treated as
// absent. Loading hands the sheets to replaceSheets, which saves them as the new draft, and so
// needs a draft that is empty and not blocked.
std::filesystem::path deliveriesFolder(const std::filesystem::path& root) {
  return kalvgit::metadataDir(root) / kDeliveriesFolderName;
}

std::filesystem::path deliveryPath(const std::filesystem::path& root, std::string_view id) {
  return deliveriesFolder(root) / (std::string(id) + kDeliveryExtension);
}

}  // namespace

// Fails without writing anything if a field is empty or too long or a sheet cannot be found in its
// commit. The out pointer may be null and is filled only on success.
Status Draft::seal(std::string_view title, std::string_view revision, Delivery* out) {
  if (sheets.empty() || title.empty() || revision.empty() ||
      title.size() > kMaxDeliveryTitleBytes || revision.size() > kMaxDeliveryRevisionBytes)
    return Status::failure("Title, revision and at least one pinned sheet required");
  // Checked again although pinning did so too, because the repository may have changed since the
  // sheet was pinned.
  for (const Sheet& sheet : sheets) {
    if (!kalvgit::findCommitFile(root, sheet.commitId, sheet.path))
      return Status::failure("Unverifiable sheet: " + sheet.sheetNumber);
  }
  Delivery delivery;
  delivery.revision = std::string(revision);
  delivery.title = std::string(title);
  delivery.sealedAtMs = static_cast<std::uint64_t>(kalvgit::currentTimeMillis());
  delivery.sheets = sheets;
  // The id cannot be part of its own digest, so a fixed filler of the same length stands in the
  // field while the hash is taken. The record is then serialized a second time with the real id.
  // The other fields must be set before this point.
  delivery.id = std::string(64, '0');
  delivery.id = sha256Hex(serializeDelivery(delivery));
  Status published = kalvgit::publishMetadataAtomically(deliveryPath(root, delivery.id),
                                                        serializeDelivery(delivery), false);
  if (!published.ok) return published;
  if (out) *out = std::move(delivery);
  return Status::success();
}

std::optional<Delivery> Draft::readDelivery(std::string_view id) const {
  // Comes before the path is built, so text that is not a SHA-256 hex string never becomes part of
  // a file name.
  if (!isSha256Hex(id)) return std::nullopt;
  const std::optional<std::string> text =
      kalvgit::readBoundedRegularFile(deliveryPath(root, id), kDeliveryReadLimit);
  if (!text) return std::nullopt;
  std::optional<Delivery> delivery = parseDeliveryText(*text, id);
  if (!delivery) return std::nullopt;
  // One missing sheet rejects the whole delivery; a partial sheet list is never returned.
  for (const Sheet& sheet : delivery->sheets) {
    if (!kalvgit::findCommitFile(root, sheet.commitId, sheet.path)) return std::nullopt;
  }
  return delivery;
}

// Bad entries are skipped silently and a missing folder gives an empty list. An error while
// stepping through the folder ends the loop, and what was gathered so far is still returned.
std::vector<Delivery> Draft::listDeliveries() const {
  std::vector<Delivery> deliveries;
  const std::filesystem::path folder = deliveriesFolder(root);
  if (!kalvgit::internal::linkStatus(folder).isDirectory()) return deliveries;
  std::error_code error;
  std::filesystem::directory_iterator it(
      folder, std::filesystem::directory_options::skip_permission_denied, error);
  for (; !error && it != std::filesystem::directory_iterator(); it.increment(error)) {
    const std::filesystem::path& entry = it->path();
    if (!kalvgit::internal::linkStatus(entry).isRegularFile()) continue;
    // The file stem serves as the id, so names that do not have the form of one are dropped before
    // the file is opened.
    if (entry.extension() != kDeliveryExtension || !isSha256Hex(entry.stem().native())) continue;
    std::optional<Delivery> delivery = readDelivery(entry.stem().native());
    if (delivery) deliveries.push_back(std::move(*delivery));
  }
  // std::sort is not stable, so deliveries sealed in the same millisecond may come out in either
  // order.
  std::sort(deliveries.begin(), deliveries.end(),
            [](const Delivery& a, const Delivery& b) { return a.sealedAtMs > b.sealedAtMs; });
  return deliveries;
}

// Refuses to overwrite work: a draft with sheets must be sealed or cleared first. The delivery
// file is only read, and later edits go to the draft.
Status Draft::loadDelivery(std::string_view id) {
  if (!recoveryMessage.empty())
    return Status::failure("Binder draft requires recovery before loading another delivery");
  if (!sheets.empty())
    return Status::failure("Binder draft is not empty; seal or explicitly CLEAR it before LOAD");
  std::optional<Delivery> delivery = readDelivery(id);
  if (!delivery) return Status::failure("Invalid or corrupted Binder delivery");
  return replaceSheets(std::move(delivery->sheets), false);
}

}  // namespace kv::drawing_binder
