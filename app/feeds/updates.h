// The update manifest the maker publishes: release version texts and the strict reader of the
// manifest document. Nothing it names is downloaded or run.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>

namespace kv::ui_common::updates {

// Bounds of the manifest, in bytes; larger means damage, not a release.
inline constexpr std::size_t kMaxManifestBytes = 8192;
inline constexpr std::size_t kMaxReleaseNotesBytes = 500;
inline constexpr std::size_t kMaxVersionTextBytes = 21;
inline constexpr std::uint32_t kMaxVersionComponent = 65535;

struct Version {
  std::uint32_t major = 0;
  std::uint32_t minor = 0;
  std::uint32_t patch = 0;

  // Component by component, major first.
  friend auto operator<=>(const Version&, const Version&) = default;
};

struct Manifest {
  Version version;
  std::string versionText;  // as the manifest writes it
  std::string notes;
  std::string sha256;  // 64 lower-case hexadecimal digits

  friend bool operator==(const Manifest&, const Manifest&) = default;
};

// "major.minor.patch": three decimal components of at most 65535, no leading zeros (a lone 0
// is fine), nothing else; at most 21 bytes. version is untouched when the text is refused.
bool parseVersion(std::string_view text, Version& version);

// A manifest of schema 1 on the "stable" channel with a version, display-safe notes of at most
// 500 bytes and a lower-case SHA-256 digest; manifest is untouched when the body is refused.
bool parseManifest(std::string_view body, Manifest& manifest);

}  // namespace kv::ui_common::updates
