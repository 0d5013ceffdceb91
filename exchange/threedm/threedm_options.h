// The options every 3DM operation is handed, the views a model can be projected through, and
// the report of an import.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

namespace kv {

// Values of ThreeDmOptions::viewMode.
enum class ThreeDmView : std::int32_t {
  WorldXY = 0,
  Top = 1,
  Front = 2,
  Right = 3,
  Left = 4,
  Back = 5,
  Bottom = 6,
  Perspective = 7,
  NamedView = 8,
};

struct ThreeDmOptions {
  // Carried by every caller; nothing reads it.
  double reservedReal = 0.25;
  // Parameter intervals for a curve that is not a polyline; below 8 counts as 8.
  std::int32_t curveSamples = 64;
  // Archive version of an export; 0 asks the library for its current one.
  std::int32_t archiveVersion = 0;
  bool importObjectColors = true;
  bool exportObjectColors = true;
  // 0 plain import, 1 to 8 a view projection (ThreeDmView).
  std::int32_t viewMode = 0;
  // UTF-8 name of the named view for viewMode 8.
  std::string viewName;
};

// The label of the options' view; any value outside 0 to 8 is "World XY".
std::string threeDmViewLabel(const ThreeDmOptions& options);

// Most lines one report keeps; later ones are dropped.
inline constexpr std::size_t kMaxThreeDmReportMessages = 128;

struct ThreeDmImportReport {
  std::uint64_t definitionCount = 0;
  std::uint64_t memberCount = 0;
  std::uint64_t instanceCount = 0;
  std::uint64_t directEntityCount = 0;
  std::uint64_t componentEntityCount = 0;
  std::uint64_t curveBlockCount = 0;
  std::uint64_t unsupportedCount = 0;
  std::uint64_t proxyObjectCount = 0;
  std::uint64_t proxyEntityCount = 0;
  std::uint64_t rejectedReferenceCount = 0;
  std::uint64_t flattenedTransformCount = 0;
  std::uint64_t projectedReferenceCount = 0;
  bool viewProjected = false;
  std::string viewLabel;
  std::vector<std::string> messages;

  // Appends one UTF-8 line while fewer than kMaxThreeDmReportMessages are held.
  void addMessage(std::string line);
};

}  // namespace kv
