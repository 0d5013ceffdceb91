// Loading a canonical DXF file, ASCII or binary, as group pairs with UTF-8 text.
#pragma once

#include <cstdint>
#include <filesystem>
#include <memory>
#include <string>
#include <vector>

#include "dxf/dxf_group.h"
#include "platform/fs/large_file_read.h"

namespace kv {

// Appends the file's group pairs to out, text values made UTF-8 (AC1021 and later are UTF-8
// already; older files name their code page in $DWGCODEPAGE, and without one, or with one this
// reader does not know, are read as ANSI_1252). A binary DXF file gives the pairs of its ASCII
// form, values written as that form writes them. The values borrow the file's bytes (of a binary
// file, their text), which text receives and must outlive them. False with the reason in error on
// any failure; pairs appended before the failure stay in out and are for the caller to discard.
// Large ASCII files are read in pieces and split into pairs on up to workers threads (0: the
// hardware thread count). warning
// (may be null) receives the note on text read as ANSI_1252 in place of an unknown code page,
// and is emptied otherwise.
bool loadDxfText(const std::filesystem::path& path, std::vector<DxfGroup>& out,
                 std::shared_ptr<const platform::FileBytes>& text, std::string* error = nullptr,
                 std::uint32_t workers = 0, std::string* warning = nullptr);

// The same with values that hold their own copies, for callers that keep no bytes.
bool loadDxfText(const std::filesystem::path& path, std::vector<DxfGroup>& out,
                 std::string* error = nullptr);

}  // namespace kv
