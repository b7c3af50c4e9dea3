#pragma once

#include "host/embedded_asset_table.h"

#include <cstdint>
#include <functional>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace vellumine::host {

// A content-security hash source for a script or a style.
struct CspHashSource {
    enum class Kind { Script, Style };
    Kind kind;
    std::string source;
};

// The embedded front end: files keyed by path, each stored as a brotli stream.
class FrontEndAssets {
public:
    explicit FrontEndAssets(EmbeddedAssetTable table);

    // Does nothing for this set; kept so every provider has the same life cycle.
    void prepare() const {}

    // The decoded bytes of a file, or nothing when the key is absent or its stream is damaged.
    std::optional<std::vector<std::uint8_t>> read(std::string_view key) const;

    // Every entry with its stored (still compressed) bytes, in table order.
    void iterate(const std::function<void(std::string_view key, std::span<const std::uint8_t> stored)> &visit) const;

    std::vector<CspHashSource> cspHashesFor(std::string_view htmlKey) const;

    std::size_t size() const { return table_.entries.size(); }

private:
    const AssetTableEntry *find(std::string_view key) const;

    EmbeddedAssetTable table_;
    std::vector<CspHashSource> globalCspHashes_;
};

// Decodes one complete brotli stream; nothing when it is malformed or ends early.
std::optional<std::vector<std::uint8_t>> decodeBrotli(std::span<const std::uint8_t> stored);

} // namespace vellumine::host
