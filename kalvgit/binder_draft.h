// The binder draft of one repository: the ordered sheets kept in ".kalvgit/binder-draft.kgd",
// edited under a lock folder and a checksum guard, sealed into content-addressed deliveries that
// can be listed, loaded back and exported with their snapshots.
#pragma once

#include <cstddef>
#include <filesystem>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "kalvgit/binder_records.h"
#include "kalvgit/status.h"

namespace kv::drawing_binder {

inline constexpr char kDraftFileName[] = "binder-draft.kgd";
inline constexpr char kDraftLockName[] = "binder-draft.lock";
inline constexpr char kDeliveriesFolderName[] = "deliveries";
inline constexpr char kDeliveryExtension[] = ".binder";
// Bounded reads of the draft file and of a delivery record.
inline constexpr std::size_t kDraftReadLimit = 4194304;      // 4 MiB
inline constexpr std::size_t kDeliveryReadLimit = 16777216;  // 16 MiB

struct Draft {
  // The owner holds the root path and outlives the draft.
  explicit Draft(const std::filesystem::path& repositoryRoot) : root(repositoryRoot) {}

  // Constructs and loads; a failed load leaves the draft empty and blocked.
  static Draft open(const std::filesystem::path& repositoryRoot);

  const std::filesystem::path& root;
  std::vector<Sheet> sheets;
  // Non-empty while the draft is blocked: the file was unreadable or the last write failed.
  std::string recoveryMessage;
  // SHA-256 of the draft file as this draft last read or wrote it; absent when there was none.
  std::optional<std::string> fileChecksum;

  std::filesystem::path draftPath() const;

  kalvgit::Status load();
  // Writes a new draft file under the lock; used only by replaceSheets.
  kalvgit::Status writeSheets(const std::vector<Sheet>& list);
  // The one way the sheet list changes; force also unblocks a blocked draft.
  kalvgit::Status replaceSheets(std::vector<Sheet> list, bool force);

  kalvgit::Status pinSheet(Sheet sheet);
  // All of the batch or nothing.
  kalvgit::Status pinBatch(const std::vector<Sheet>& batch);
  bool removeSheet(std::size_t position);
  bool moveSheet(std::size_t from, std::size_t to);
  bool containsPath(std::string_view path) const;

  // Writes a delivery of the current sheets; the draft itself is not changed.
  kalvgit::Status seal(std::string_view title, std::string_view revision, Delivery* out);
  // Valid deliveries, newest first.
  std::vector<Delivery> listDeliveries() const;
  std::optional<Delivery> readDelivery(std::string_view id) const;
  kalvgit::Status loadDelivery(std::string_view id);
  kalvgit::Status exportDelivery(std::string_view id,
                                 const std::filesystem::path& destination) const;
};

}  // namespace kv::drawing_binder
