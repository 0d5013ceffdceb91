// The program's private font collection for CAD text on screen, made from the files beside the
// program only, with the family name the interface text uses.
#pragma once

#include <filesystem>
#include <memory>
#include <string>
#include <vector>

#include "platform/text/private_font_collection.h"

namespace kv::ui {

class FontRuntime {
 public:
  FontRuntime() = default;
  ~FontRuntime() { releaseFonts(); }
  FontRuntime(const FontRuntime&) = delete;
  FontRuntime& operator=(const FontRuntime&) = delete;

  // (Re)builds the collection from the font files beside programFolder. True when it exists and
  // holds the main display family; on false nothing is held. A missing technical family is only
  // a warning.
  bool initialize(const std::filesystem::path& programFolder);
  // Drops the collection, the file list and the interface family name.
  void releaseFonts();

  // Null when not initialised.
  const platform::PrivateFontCollection* collection() const { return collection_.get(); }
  // The interface family as the collection spells it; empty when no file of it ships.
  const std::string& uiFamilyName() const { return uiFamilyName_; }
  const std::vector<std::filesystem::path>& fontFiles() const { return fontFiles_; }

 private:
  std::unique_ptr<platform::PrivateFontCollection> collection_;
  std::vector<std::filesystem::path> fontFiles_;
  std::string uiFamilyName_;
};

}  // namespace kv::ui
