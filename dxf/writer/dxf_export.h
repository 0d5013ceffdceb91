// The DXF export driver: validates the whole document, writes HEADER, TABLES, BLOCKS, ENTITIES
// and OBJECTS into a staged file beside the destination and publishes it by one rename.
#pragma once

#include <filesystem>
#include <functional>
#include <string>

#include "core/io/staged_output_path.h"

namespace kv {

class Document;

// Turns a copy of a document that carries a DWG semantic graph into native geometry; false
// with the reason when it refuses.
using DwgGraphPromotion = std::function<bool(Document& copy, std::string* error)>;

// The staged file of one export and where it goes; the staged file is removed on every way
// out but publication.
struct DxfStagedOutput {
  std::filesystem::path destination;
  StagedFileGuard staged;
};

// True when the file was published; else false with the message in *error and the destination
// untouched.
bool writeDxfHierarchical(const Document& document, const std::filesystem::path& destination,
                          std::string* error);
// As Document::exportDxf, with the promotion of a DWG semantic graph supplied by the caller;
// a document without one is written as it is.
bool exportDxfPromoting(const Document& document, const std::filesystem::path& destination,
                        std::string* error, const DwgGraphPromotion& promote);

// Throws unless the destination is absent or a regular file (links are not followed).
void checkDxfDestination(const std::filesystem::path& destination);
// Moves the staged file over the destination, or throws; the destination is checked again.
void publishDxfAtomically(DxfStagedOutput& output);

}  // namespace kv
