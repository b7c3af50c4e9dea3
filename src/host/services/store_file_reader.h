#pragma once

#include <nlohmann/json.hpp>

#include <cstdint>
#include <filesystem>
#include <optional>
#include <string>
#include <string_view>

namespace vellumine::host {

// Deeper values are refused as a file that does not parse: a store holds flat settings, and the
// indented writer would turn a few kilobytes of brackets into a file of hundreds of megabytes.
inline constexpr int kMaxStoreNesting = 256;

// Store files hold settings: a file larger than this is refused unread and set aside, and a change
// that would make the file larger is refused, so that nothing is saved that cannot load again.
inline constexpr std::uint64_t kMaxStoreFileBytes = 64ull << 20;

// "larger than 64 MiB", for every text about the bound.
std::string largerThanTheBound();

// What a store file held when it was read.
struct StoreFileContent {
    // The file's bytes; nothing when there is no file.
    std::optional<std::string> text;
    // Set when the file is there but is not to be read or replaced: why ("it is a folder, ...").
    std::optional<std::string> refusal;
    // Set when the file is larger than kMaxStoreFileBytes: why. It is set aside as a file that does
    // not parse is, under a name that says it is too large.
    std::optional<std::string> tooLarge;
};

// Never blocks on a named pipe, never follows a link in place of the file (the store resolved the
// name's links when it opened), never reads more than kMaxStoreFileBytes and never throws.
StoreFileContent readStoreFile(const std::filesystem::path &path);

// The JSON object TEXT holds, or why it holds none.
struct ParsedStore {
    std::optional<nlohmann::json> object;
    std::string error;
};

// Any failure of the parser (syntax, numbers out of range, nesting past kMaxStoreNesting) is an error.
ParsedStore parseStoreText(std::string_view text);

} // namespace vellumine::host
