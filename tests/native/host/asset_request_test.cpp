/*
 * Checks how a URL path is answered from a table of brotli-compressed assets: decoding the path,
 * finding the entry or a fallback, unpacking it and choosing a content type. sampleSet builds a
 * small table, with damaged entries among the good ones, and the resolution tests run their paths
 * against it. Reading, percent-decoding and type detection are also tested on their own.
 */
#include "host/asset_request.h"

#include <brotli/encode.h>
#include <gtest/gtest.h>

#include <map>
#include <string>
#include <vector>

using namespace vellumine::host;

namespace {

std::vector<std::uint8_t> brotli(const std::string &plain)
{
    // Holds the buffer's capacity going in and the compressed length coming out, which is why the
    // vector is shrunk to it afterwards.
    std::size_t size = BrotliEncoderMaxCompressedSize(plain.size()) + 16;
    std::vector<std::uint8_t> out(size);
    // An ASSERT macro would not compile here, as it returns without a value.
    EXPECT_TRUE(BrotliEncoderCompress(5, 22, BROTLI_MODE_GENERIC, plain.size(),
                                      reinterpret_cast<const std::uint8_t *>(plain.data()), &size, out.data()));
    out.resize(size);
    return out;
}

// A small asset set laid out as the build lays out the real one: sorted keys over one blob.
class FakeAssets {
public:
    explicit FakeAssets(const std::map<std::string, std::vector<std::uint8_t>> &stored)
    {
        for (const auto &[key, bytes] : stored) {
            keys_.push_back(key);
            // The offset is the blob's size before the bytes are appended: entries of 10 and 7
            // bytes start at 0 and 10. The key stays empty for now.
            entries_.push_back({{}, blob_.size(), bytes.size()});
            blob_.insert(blob_.end(), bytes.begin(), bytes.end());
        }
        // Keys are filled in once keys_ has stopped growing, because a reallocation would
        // invalidate anything that refers to its strings.
        for (std::size_t i = 0; i < keys_.size(); ++i)
            entries_[i].key = keys_[i];
    }
    // The result is handed a pointer into blob_, so this object must outlive it.
    FrontEndAssets assets() const { return FrontEndAssets({entries_, blob_.data()}); }

private:
    std::vector<std::string> keys_;
    std::vector<AssetTableEntry> entries_;
    std::vector<std::uint8_t> blob_;
};

const std::string kIndex = "<!DOCTYPE html><html><head><meta charset=\"UTF-8\"></head></html>";
// The eight signature bytes and some filler are enough, since the type is sniffed and no image is
// decoded.
const std::string kPng = std::string("\x89PNG\r\n\x1a\n", 8) + "rest";

FakeAssets sampleSet()
{
    auto truncated = brotli("console.log('this stream is cut short, so it must not decode at all')");
    // Half a stream still begins as a valid one does, unlike the bytes of /broken.js, so the
    // missing end has to be noticed.
    truncated.resize(truncated.size() / 2);
    // Built directly in the caller's object, so the set is not moved after its entries are filled.
    return FakeAssets({
        {"/index.html", brotli(kIndex)},
        {"/js/index-AbC-12_x.js", brotli("export const boot = 1;")},
        {"/css/site-12345678.css", brotli("body{}")},
        {"/logo.svg", brotli("<svg xmlns=\"http://www.w3.org/2000/svg\"></svg>")},
        {"/logo.png", brotli(kPng)},
        {"/docs/index.html", brotli("<!doctype html><p>docs</p>")},
        {"/guide.html", brotli("<!DOCTYPE html><p>guide</p>")},
        {"/data.weird", brotli("plain")},
        {"/broken.js", {0x1b, 0xff, 0x00, 0x12, 0x34}},
        {"/truncated.js", truncated},
        {"/中文.js", brotli("x")},
    });
}

} // namespace

struct ResolveCase {
    const char *name;
    const char *urlPath;
    const char *key;
    const char *contentType;
};

void PrintTo(const ResolveCase &c, std::ostream *out) { *out << c.name; }

class AssetResolution : public ::testing::TestWithParam<ResolveCase> {};

TEST_P(AssetResolution, AnswersTheExpectedEntry)
{
    const FakeAssets set = sampleSet();
    const FrontEndAssets assets = set.assets();
    const auto &c = GetParam();
    const auto answer = answerAssetRequest(assets, c.urlPath);
    ASSERT_TRUE(answer.has_value());
    EXPECT_EQ(answer->key, c.key);
    EXPECT_EQ(answer->contentType, c.contentType);
}

// A path without an entry of its own is tried with .html added and as a folder with an index.html,
// as /guide and /docs show; failing these, /index.html answers. A mistyped or damaged script
// therefore yields the root document rather than no answer. Repeated slashes count as one, and
// case matters.
INSTANTIATE_TEST_SUITE_P(
    Paths, AssetResolution,
    ::testing::Values(
        ResolveCase{"root", "/", "/index.html", "text/html"},
        ResolveCase{"empty", "", "/index.html", "text/html"},
        ResolveCase{"route", "/list", "/index.html", "text/html"},
        ResolveCase{"routeWithSlash", "/settings/", "/index.html", "text/html"},
        ResolveCase{"module", "/js/index-AbC-12_x.js", "/js/index-AbC-12_x.js", "text/javascript"},
        ResolveCase{"encodedDash", "/js/index%2DAbC-12_x.js", "/js/index-AbC-12_x.js", "text/javascript"},
        ResolveCase{"encodedSlash", "%2Fjs%2Findex-AbC-12_x.js", "/js/index-AbC-12_x.js", "text/javascript"},
        ResolveCase{"caseMatters", "/JS/index-AbC-12_x.js", "/index.html", "text/html"},
        ResolveCase{"folderFallsBack", "/js/", "/index.html", "text/html"},
        ResolveCase{"style", "/css/site-12345678.css", "/css/site-12345678.css", "text/css"},
        ResolveCase{"svgNotSniffed", "/logo.svg", "/logo.svg", "image/svg+xml"},
        ResolveCase{"pngSniffed", "/logo.png", "/logo.png", "image/png"},
        ResolveCase{"htmlSuffix", "/guide", "/guide.html", "text/html"},
        ResolveCase{"folderIndex", "/docs", "/docs/index.html", "text/html"},
        ResolveCase{"unknownExtension", "/data.weird", "/data.weird", "text/html"},
        ResolveCase{"doubleSlash", "//js//index-AbC-12_x.js", "/js/index-AbC-12_x.js", "text/javascript"},
        ResolveCase{"utf8Key", "/%E4%B8%AD%E6%96%87.js", "/中文.js", "text/javascript"},
        ResolveCase{"invalidUtf8", "/%FF.js", "/index.html", "text/html"},
        ResolveCase{"corruptStreamIsAbsent", "/broken.js", "/index.html", "text/html"},
        ResolveCase{"truncatedStreamIsAbsent", "/truncated.js", "/index.html", "text/html"}),
    [](const auto &info) { return std::string(info.param.name); });

TEST(AssetRead, DamagedOrMissingEntriesReadAsNothing)
{
    const FakeAssets set = sampleSet();
    const FrontEndAssets assets = set.assets();
    EXPECT_FALSE(assets.read("/broken.js"));
    EXPECT_FALSE(assets.read("/truncated.js"));
    EXPECT_FALSE(assets.read("/missing.js"));
    // read takes the exact key: neither the trailing slash is dropped nor the root document
    // substituted, unlike in answerAssetRequest.
    EXPECT_FALSE(assets.read("/index.html/"));
    const auto index = assets.read("/index.html");
    ASSERT_TRUE(index);
    EXPECT_EQ(std::string(index->begin(), index->end()), kIndex);
}

TEST(AssetRead, WithoutRootDocumentAMissingPathHasNoAnswer)
{
    const FakeAssets set({{"/a.js", brotli("a")}});
    // The last fallback is itself an entry, so a set without /index.html can leave a path
    // unanswered.
    EXPECT_FALSE(answerAssetRequest(set.assets(), "/list"));
}

TEST(PercentDecoding, ReplacesInvalidSequencesAndKeepsBadEscapes)
{
    // Escapes become bytes first, and the bytes are then checked as UTF-8: a lone C3 turns into
    // one U+FFFD, written EF BF BD. A percent sign without two hex digits stays as it is.
    EXPECT_EQ(percentDecodeUtf8("a%20b"), "a b");
    EXPECT_EQ(percentDecodeUtf8("%C3%A9"), "\xC3\xA9");
    EXPECT_EQ(percentDecodeUtf8("%C3"), "\xEF\xBF\xBD");
    EXPECT_EQ(percentDecodeUtf8("%ED%A0%80"), "\xEF\xBF\xBD\xEF\xBF\xBD\xEF\xBF\xBD"); // a surrogate is not UTF-8
    EXPECT_EQ(percentDecodeUtf8("100%"), "100%");
    EXPECT_EQ(percentDecodeUtf8("%zz"), "%zz");
}

struct TypeCase {
    const char *name;
    std::string bytes;
    const char *path;
    const char *type;
};

void PrintTo(const TypeCase &c, std::ostream *out) { *out << c.name; }

class ContentTypes : public ::testing::TestWithParam<TypeCase> {};

TEST_P(ContentTypes, SniffThenExtension)
{
    const auto &c = GetParam();
    const std::vector<std::uint8_t> bytes(c.bytes.begin(), c.bytes.end());
    EXPECT_EQ(contentTypeFor(bytes, c.path), c.type);
}

// Recognised content beats the extension, so PNG bytes named x.js are image/png; only .svg is
// decided before sniffing. A path without a dot is its own extension, which makes "js" a script
// but leaves "item-editor" to its content. What nothing recognises is text/html.
INSTANTIATE_TEST_SUITE_P(
    Types, ContentTypes,
    ::testing::Values(TypeCase{"script", "export {}", "js/a.js", "text/javascript"},
                      TypeCase{"style", "body{}", "css/a.css", "text/css"},
                      TypeCase{"png", kPng, "logo.png", "image/png"},
                      TypeCase{"pngNamedOtherwise", kPng, "x.js", "image/png"},
                      TypeCase{"svgSkipsSniffing", kPng, "logo.svg", "image/svg+xml"},
                      TypeCase{"font", "wOF2\x00\x01", "woff2/f.woff2", "application/font-woff"},
                      TypeCase{"mp3WithTag", "ID3\x04", "video.mp3", "audio/mpeg"},
                      TypeCase{"htmlRoute", "<!DOCTYPE html>", "item-editor", "text/html"},
                      TypeCase{"noDotIsItsOwnPart", "text", "js", "text/javascript"},
                      TypeCase{"unknown", "text", "a.xyz", "text/html"}),
    [](const auto &info) { return std::string(info.param.name); });
