/*
 * Gives out the files of the embedded front end, whose brotli streams lie in one blob at the
 * offset and size their table entries name. A read finds the entry by binary search and decodes
 * its stream anew each time, as nothing is cached. Iteration passes the stored bytes on without
 * decoding them.
 */
#include "host/front_end_assets.h"

#include <brotli/decode.h>

#include <algorithm>
#include <memory>

namespace vellumine::host {

namespace {
constexpr std::size_t kBlockSize = 4096;
}

std::optional<std::vector<std::uint8_t>> decodeBrotli(std::span<const std::uint8_t> stored)
{
    // The smart pointer destroys the decoder on every return path below.
    std::unique_ptr<BrotliDecoderState, decltype(&BrotliDecoderDestroyInstance)> decoder(
        BrotliDecoderCreateInstance(nullptr, nullptr, nullptr), &BrotliDecoderDestroyInstance);
    if (!decoder)
        return std::nullopt;

    std::vector<std::uint8_t> out;
    // Only a first guess, as the decoded size is not known yet; the vector grows beyond it when
    // needed.
    out.reserve(stored.size());
    const std::uint8_t *next = stored.data();
    std::size_t remaining = stored.size();
    std::uint8_t block[kBlockSize];
    for (;;) {
        // Feed at most one block of input at a time, so a huge stream never needs one big pass.
        std::size_t availableIn = std::min(remaining, kBlockSize);
        const std::uint8_t *in = next;
        std::size_t availableOut = kBlockSize;
        std::uint8_t *outCursor = block;
        const BrotliDecoderResult result =
            BrotliDecoderDecompressStream(decoder.get(), &availableIn, &in, &availableOut, &outCursor, nullptr);
        // The decoder moves IN past what it has read, which can be less than it was offered; the
        // rest is offered again in the next round. If all is read each time, 10000 bytes go in as
        // 4096, 4096 and 1808.
        const std::size_t consumed = static_cast<std::size_t>(in - next);
        next += consumed;
        remaining -= consumed;
        // What the decoder left of the block's room is in availableOut: 96 left means 4000 bytes
        // were written.
        out.insert(out.end(), block, block + (kBlockSize - availableOut));

        switch (result) {
        case BROTLI_DECODER_RESULT_SUCCESS:
            // Trailing bytes after the stream's end mean the entry is not what the build wrote.
            if (remaining != 0)
                return std::nullopt;
            return out;
        case BROTLI_DECODER_RESULT_NEEDS_MORE_INPUT:
            // The decoder wants more and all input has been fed, so the stream is cut short. An
            // empty input ends here too.
            if (remaining == 0)
                return std::nullopt;
            break;
        // The block is full. The next round offers it empty again, and may run without any input
        // left just to drain the decoder.
        case BROTLI_DECODER_RESULT_NEEDS_MORE_OUTPUT:
            break;
        case BROTLI_DECODER_RESULT_ERROR:
            return std::nullopt;
        }
    }
}

FrontEndAssets::FrontEndAssets(EmbeddedAssetTable table) : table_(table) {}

const AssetTableEntry *FrontEndAssets::find(std::string_view key) const
{
    // The search needs the entries sorted by key; in any other order a key that is there could be
    // missed. It stops at the first key not less than the one sought, so equality is still to be
    // checked.
    const auto entries = table_.entries;
    const auto it = std::lower_bound(entries.begin(), entries.end(), key,
                                     [](const AssetTableEntry &entry, std::string_view k) { return entry.key < k; });
    if (it == entries.end() || it->key != key)
        return nullptr;
    return &*it;
}

std::optional<std::vector<std::uint8_t>> FrontEndAssets::read(std::string_view key) const
{
    const AssetTableEntry *entry = find(key);
    if (!entry)
        return std::nullopt;
    return decodeBrotli({table_.blob + entry->offset, entry->size});
}

void FrontEndAssets::iterate(
    const std::function<void(std::string_view, std::span<const std::uint8_t>)> &visit) const
{
    for (const auto &entry : table_.entries)
        visit(entry.key, {table_.blob + entry.offset, entry.size});
}

std::vector<CspHashSource> FrontEndAssets::cspHashesFor(std::string_view) const
{
    // No page of this front end carries hash sources of its own.
    return globalCspHashes_;
}

} // namespace vellumine::host
