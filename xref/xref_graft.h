// Copying a referenced drawing's staging graph into its host's graph, beneath the host block
// definition that stands for the reference, with names that cannot clash with the host's.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>

namespace kv {

struct DwgStagingDocument;

// Host sizes a graft may reach; beyond them the host drawing is refused as too large to index.
inline constexpr std::size_t kMaxGraftLayers = 100000;
inline constexpr std::size_t kMaxGraftDefinitions = 500000;
inline constexpr std::size_t kMaxGraftEntities = 5000000;

struct XrefGraftLimits {
  std::size_t layers = kMaxGraftLayers;
  std::size_t definitions = kMaxGraftDefinitions;
  std::size_t entities = kMaxGraftEntities;
};

// ASCII 'A'-'Z' lowered; every other byte, UTF-8 sequences included, unchanged.
std::string asciiLower(std::string_view text);
// first + "|" + second: a grafted layer's name.
std::string xrefGraftKey(std::string_view first, std::string_view second);
// "XR" + hashId + ":" + handle, or empty for an empty handle.
std::string xrefGraftName(std::string_view hashId, std::string_view handle);

// Copies the child's layers, definitions and entities into the host; the child's model space
// becomes the content of host definition targetDefinition. Layers merge by grafted name (ASCII
// case folded); definitions and handles carry the child's source hash. False with the reason in
// error on a limit or a bad child index; what was appended before stays, so the caller discards
// the host.
bool graftXrefInto(DwgStagingDocument& host, std::size_t targetDefinition,
                   const DwgStagingDocument& child, std::string* error = nullptr,
                   const XrefGraftLimits& limits = {});

}  // namespace kv
