/*
 * Turns what the bridge leaves on disk into values and text for people. The heartbeat file is read
 * whole and searched for a few fields, which gives a snapshot; the snapshot becomes either a
 * failure suffix or, through the phase table, a progress line and a fraction. Nothing is kept
 * between calls, so each read shows the file as it is at that moment. The error log reader stands
 * apart and yields one short line for a failure text.
 */
#include "dwg/convert/bridge_heartbeat.h"

#include <algorithm>
#include <cstdio>
#include <fstream>

#include "platform/fs/bounded_file_read.h"

namespace kv {

namespace {

// A heartbeat is a one-line JSON object; anything far larger is not the bridge's.
constexpr std::size_t kMaxHeartbeatBytes = 65536;
constexpr std::size_t kMaxErrorLineBytes = 600;

struct PhaseEntry {
  std::string_view name;
  std::string_view text;
  double value;
};

// Several names share one text and value, so moving between them leaves the display unchanged. The
// values never fall from top to bottom, and the first and last, 0.025 and 0.315, are repeated as
// literals in bridgePhaseProgress, so change them together.
constexpr PhaseEntry kPhases[] = {
    {"startup", "Starting DWG bridge", 0.025},
    {"open", "Reading DWG object graph", 0.045},
    {"decode", "Reading DWG object graph", 0.045},
    {"decode_start", "Reading DWG object graph", 0.045},
    {"acadsharp", "Reading DWG object graph", 0.045},
    {"decode_complete", "DWG object graph decoded", 0.16},
    {"normalize", "Classifying DWG entities", 0.18},
    {"normalize_start", "Classifying DWG entities", 0.18},
    {"work_classification", "Classifying DWG entities", 0.18},
    {"layer_region_schedule", "Scheduling DWG normalization", 0.22},
    {"parallel_normalize", "Normalizing DWG entities", 0.26},
    {"normalize_complete", "Normalizing DWG entities", 0.26},
    {"gc_pressure", "Releasing DWG decode memory", 0.285},
    {"staging_write", "Writing DWG staging cache", 0.3},
    {"complete", "DWG bridge complete", 0.315},
};

// Matches the whole name, case included. An unknown phase gives a null pointer, which both callers
// replace with a fallback.
const PhaseEntry* findPhase(std::string_view phase) {
  for (const PhaseEntry& entry : kPhases)
    if (entry.name == phase) return &entry;
  return nullptr;
}

// Divides by 2^30, so 1610612736 bytes give "1.50GiB".
std::string gibibytes(std::uint64_t bytes) {
  char text[64];
  std::snprintf(text, sizeof text, "%.2fGiB", static_cast<double>(bytes) / 1073741824.0);
  return text;
}

}  // namespace

// Searches for text instead of parsing JSON: the first match wins and a backslash does not escape
// a quote. In {"phase":"open"} the pattern is 9 bytes long and found at 1, so the value runs from
// 10 up to the quote at 14.
std::optional<std::string> findJsonStringField(std::string_view text, std::string_view key) {
  const std::string pattern = "\"" + std::string(key) + "\":\"";
  const std::size_t at = text.find(pattern);
  if (at == std::string_view::npos) return std::nullopt;
  const std::size_t begin = at + pattern.size();
  const std::size_t end = text.find('"', begin);
  if (end == std::string_view::npos) return std::nullopt;
  return std::string(text.substr(begin, end - begin));
}

// The opening quote in the pattern keeps a key from matching the tail of a longer one. Reading
// stops at the first non-digit, so 12.5 gives 12 and -5 gives 0.
std::uint64_t findJsonUnsignedField(std::string_view text, std::string_view key) {
  const std::string pattern = "\"" + std::string(key) + "\":";
  const std::size_t at = text.find(pattern);
  if (at == std::string_view::npos) return 0;
  std::size_t i = at + pattern.size();
  while (i < text.size() && (text[i] == ' ' || text[i] == '\t' || text[i] == '\r' ||
                             text[i] == '\n' || text[i] == '\f' || text[i] == '\v'))
    ++i;
  std::uint64_t value = 0;
  for (; i < text.size() && text[i] >= '0' && text[i] <= '9'; ++i)
    value = value * 10 + static_cast<std::uint64_t>(text[i] - '0');
  return value;
}

// An unreadable file and a bridge that has just begun look the same here, since the default phase
// is "startup".
BridgeHeartbeatSnapshot readBridgeHeartbeat(const std::filesystem::path& path) {
  BridgeHeartbeatSnapshot snapshot;
  std::string text;
  if (platform::readRegularFileNoFollow(path, kMaxHeartbeatBytes, &text) !=
      platform::BoundedReadResult::kRead)
    return snapshot;
  if (auto phase = findJsonStringField(text, "phase")) snapshot.phase = std::move(*phase);
  snapshot.workingSetBytes = findJsonUnsignedField(text, "workingSet");
  snapshot.privateBytes = findJsonUnsignedField(text, "privateBytes");
  snapshot.gcHeapBytes = findJsonUnsignedField(text, "gcHeap");
  return snapshot;
}

// Each piece brings its own leading "; " so that the result can be appended directly to a message.
// With no readable file it is still "; last_phase=startup".
std::string summarizeBridgeHeartbeat(const std::filesystem::path& path) {
  const BridgeHeartbeatSnapshot snapshot = readBridgeHeartbeat(path);
  std::string summary;
  if (!snapshot.phase.empty()) summary += "; last_phase=" + snapshot.phase;
  if (snapshot.privateBytes != 0) summary += "; private=" + gibibytes(snapshot.privateBytes);
  if (snapshot.workingSetBytes != 0)
    summary += "; working_set=" + gibibytes(snapshot.workingSetBytes);
  if (snapshot.gcHeapBytes != 0) summary += "; gc_heap=" + gibibytes(snapshot.gcHeapBytes);
  return summary;
}

std::string bridgePhaseText(std::string_view phase) {
  const PhaseEntry* entry = findPhase(phase);
  return std::string(entry ? entry->text : phase);
}

// An unknown phase after 300 s gets the floor, 0.06 + 0.025 = 0.085, while "normalize" keeps its
// 0.18. The result can drop when the phase goes back; BridgeRun keeps the highest value.
double bridgePhaseProgress(std::string_view phase, double elapsedSeconds) {
  const PhaseEntry* entry = findPhase(phase);
  const double value = entry ? entry->value : 0.025;
  const double floor = std::min(elapsedSeconds / 600.0 * 0.12, 0.12) + 0.025;
  return std::min(std::max(value, floor), 0.315);
}

// Phase "decode", 12.7 s, 1610612736 bytes and the label "safe retry" give "Reading DWG object
// graph · 12s · 1.5 GiB · safe retry".
std::string bridgeProgressText(const BridgeHeartbeatSnapshot& snapshot, double elapsedSeconds,
                               std::string_view label) {
  std::string text = bridgePhaseText(snapshot.phase) + " \u00b7 " +
                     std::to_string(static_cast<std::uint64_t>(elapsedSeconds)) + "s";
  if (snapshot.workingSetBytes != 0) {
    char gib[64];
    std::snprintf(gib, sizeof gib, "%.1f",
                  static_cast<double>(snapshot.workingSetBytes) / 1073741824.0);
    text += " \u00b7 " + std::string(gib) + " GiB";
  }
  if (!label.empty()) text += " \u00b7 " + std::string(label);
  return text;
}

std::optional<std::string> readErrorLogFirstLine(const std::filesystem::path& path) {
  std::ifstream in(path, std::ios::binary);
  if (!in) return std::nullopt;
  // One byte past the limit tells whether the cut falls inside a character.
  std::string head(kMaxErrorLineBytes + 1, '\0');
  // A file shorter than the buffer puts the stream in a failed state, so gcount, not the stream
  // state, tells how much arrived.
  in.read(head.data(), static_cast<std::streamsize>(head.size()));
  head.resize(static_cast<std::size_t>(in.gcount()));
  if (head.empty()) return std::nullopt;
  const std::size_t lineEnd = head.find_first_of("\r\n");
  // An index of 600 is still allowed, as the line before it is then exactly 600 bytes. A log that
  // starts with a line break gives an empty string, not none.
  if (lineEnd != std::string::npos && lineEnd <= kMaxErrorLineBytes) return head.substr(0, lineEnd);
  if (head.size() <= kMaxErrorLineBytes) return head;
  std::size_t cut = kMaxErrorLineBytes;
  // head[cut] is the first byte dropped. If a three-byte character starts at 599, byte 600 is a
  // continuation byte, so the cut moves back to 599 and the whole character goes.
  while (cut > 0 && (static_cast<unsigned char>(head[cut]) & 0xC0) == 0x80)
    --cut;
  return head.substr(0, cut);
}

}  // namespace kv
