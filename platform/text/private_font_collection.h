// A font collection of the program's own files only: a fontconfig configuration that never
// loads the system's, and a Pango font map bound to it, so a code point none of these fonts has
// becomes an unknown glyph instead of a system font.
#pragma once

#include <cstdint>
#include <filesystem>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

typedef struct _PangoFontMap PangoFontMap;
typedef struct _PangoContext PangoContext;

namespace kv::platform {

class PrivateFontCollection {
 public:
  // Null when fontconfig cannot make a configuration or none of the files loads.
  static std::unique_ptr<PrivateFontCollection> create(
      const std::vector<std::filesystem::path>& files);
  ~PrivateFontCollection();
  PrivateFontCollection(const PrivateFontCollection&) = delete;
  PrivateFontCollection& operator=(const PrivateFontCollection&) = delete;

  // True when some font of the collection names this family (fontconfig's case-insensitive
  // family match).
  bool hasFamily(std::string_view family) const;
  // Per font of the collection, in fontconfig's listing order, its family names.
  std::vector<std::vector<std::string>> familyNames() const;

  // Different for every collection ever made in this process, so caches keyed on fonts of one
  // collection can tell that the collection changed.
  std::uint64_t identity() const { return identity_; }

  // A new context for laying text out in these fonts, unhinted so that layouts scale linearly.
  PangoContext* createContext() const;

 private:
  struct FontConfig;
  PrivateFontCollection(FontConfig* config, PangoFontMap* fontMap);

  FontConfig* config_;
  PangoFontMap* fontMap_;
  std::uint64_t identity_;
};

}  // namespace kv::platform
