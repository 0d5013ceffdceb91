// The progress of the one background CAD import: written by the import's worker thread, read by
// the window's thread, and every field behind the one mutex, so a frame never shows the fraction
// of one event beside the text of another.
#pragma once

#include <cstdint>
#include <filesystem>
#include <mutex>
#include <string>

namespace kv {
struct DwgImportProgress;
}

namespace kv::ui {

// Captions of the finished import card.
inline constexpr char kCadImportCompleteCaption[] = "가져오기 완료";
inline constexpr char kCadImportFailedCaption[] = "가져오기 실패";
inline constexpr char kCadImportPreparing[] = "Preparing CAD import";
inline constexpr char kCadImportPreparingHistory[] = "Preparing document history";

// One consistent copy of the record.
struct CadImportProgressState {
  double fraction = 0.0;  // 0 to 1
  std::uint64_t step = 0;
  std::uint64_t total = 0;  // 0 while unknown
  std::uint32_t workers = 1;
  std::string text = "Ready";  // UTF-8
  bool running = false;
  // Set when an import ended; the card then shows the caption and the report until dismissed.
  bool finished = false;
  std::string finishedCaption;
  // What the finished card warns of (a file cut short); empty when there is nothing.
  std::string warning;
  std::filesystem::path reportPath;  // of the last import; empty when it wrote none
};

class CadImportProgress {
 public:
  // The window's thread, when an import starts: no progress yet, the text, running.
  void begin(std::string text);
  // The worker's thread: the event's counters and message replace the last ones together.
  void relay(const DwgImportProgress& event);
  // The worker's thread: a step of its own between the import's events.
  void setText(std::string text);
  // The window's thread, when the result was taken: not running, finished with the caption of
  // the outcome and its warning, fraction 1 on success and 0 on failure.
  void finish(bool ok, std::filesystem::path reportPath, std::string warning = {});
  // The card's close button: the finished card goes, the report path stays.
  void dismiss();
  CadImportProgressState snapshot() const;
  bool running() const;

 private:
  mutable std::mutex mutex_;
  CadImportProgressState state_;
};

}  // namespace kv::ui
