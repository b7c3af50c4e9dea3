#pragma once

#include "host/services/store_file_bounds.h"

#include <nlohmann/json.hpp>

#include <filesystem>
#include <optional>
#include <string>
#include <string_view>

namespace vellumine::host {

// What a store file held when it was read.
struct StoreFileContent {
    // The file's bytes; nothing when there is no file.
    std::optional<std::string> text;
    // Set when the file is there but is not to be read or replaced: why ("it is a folder, ...").
    std::optional<std::string> refusal;
    // Set, with `refusal`, when the file is a link that leads nowhere: where it ends.
    std::optional<std::filesystem::path> danglingTo;
    // Set when the file is larger than kMaxStoreFileBytes: why. It is set aside as a file that does
    // not parse is, under a name that says it is too large.
    std::optional<std::string> tooLarge;
};

// Never blocks on a named pipe, never follows a link in place of the file (the store followed the
// one it found when it opened; one that is still there leads nowhere), never reads more than
// kMaxStoreFileBytes and never throws.
StoreFileContent readStoreFile(const std::filesystem::path &path);

// The JSON object TEXT holds, or why it holds none.
struct ParsedStore {
    std::optional<nlohmann::json> object;
    std::string error;
};

// Any failure of the parser (syntax, numbers out of range, nesting past kMaxStoreNesting) is an error.
ParsedStore parseStoreText(std::string_view text);

} // namespace vellumine::host
