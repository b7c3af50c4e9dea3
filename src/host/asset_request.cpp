/*
 * Finds the embedded asset for a request path and works out its content type. The path is
 * percent-decoded, reduced to a key with single slashes and tried under four names, ending with
 * the root page, so an unknown path still gets a page if the assets hold that one. The type comes
 * from the bytes where a signature is known, then from the extension, then defaults to HTML. No
 * state is kept between calls.
 */
#include "host/asset_request.h"

#include "host/utf8_decoder.h"

#include <array>
#include <cctype>
#include <cstring>

namespace vellumine::host {

namespace {

int hexValue(char c)
{
    if (c >= '0' && c <= '9')
        return c - '0';
    if (c >= 'a' && c <= 'f')
        return c - 'a' + 10;
    if (c >= 'A' && c <= 'F')
        return c - 'A' + 10;
    return -1;
}

// Drops empty parts and puts one slash before each of the others: "a//b/" becomes "/a/b", and a
// path with no parts becomes "/". Dots get no special treatment, so ".." stays an ordinary part of
// the key.
std::string joinSegments(std::string_view path)
{
    std::string key;
    std::size_t start = 0;
    while (start <= path.size()) {
        std::size_t end = path.find('/', start);
        if (end == std::string_view::npos)
            end = path.size();
        if (end > start) {
            key += '/';
            key.append(path.substr(start, end - start));
        }
        start = end + 1;
    }
    return key.empty() ? "/" : key;
}

bool startsWith(std::span<const std::uint8_t> bytes, std::string_view signature, std::size_t at = 0)
{
    // The size is tested first, so memcmp never reads past the end of a short file.
    return bytes.size() >= at + signature.size() && std::memcmp(bytes.data() + at, signature.data(), signature.size()) == 0;
}

bool looksLikeHtml(std::span<const std::uint8_t> bytes)
{
    std::size_t i = 0;
    while (i < bytes.size() && (bytes[i] == ' ' || bytes[i] == '\t' || bytes[i] == '\r' || bytes[i] == '\n'))
        ++i;
    std::string head;
    // 14 is the length of "<!doctype html", the longer of the two openings; lower-casing makes the
    // match ignore case.
    for (std::size_t k = i; k < bytes.size() && head.size() < 14; ++k)
        head += static_cast<char>(std::tolower(bytes[k]));
    return head.starts_with("<!doctype html") || head.starts_with("<html");
}

// Signatures of the kinds of file the front end ships; plain text finds nothing.
std::string sniff(std::span<const std::uint8_t> bytes)
{
    using namespace std::string_view_literals;
    if (looksLikeHtml(bytes))
        return "text/html";
    if (startsWith(bytes, "\x89PNG\r\n\x1a\n"sv))
        return "image/png";
    if (startsWith(bytes, "\xFF\xD8\xFF"sv))
        return "image/jpeg";
    if (startsWith(bytes, "GIF87a"sv) || startsWith(bytes, "GIF89a"sv))
        return "image/gif";
    // RIFF is a container shared with other formats, so the kind at offset 8, after the four size
    // bytes, has to match too.
    if (startsWith(bytes, "RIFF"sv) && startsWith(bytes, "WEBP"sv, 8))
        return "image/webp";
    if (startsWith(bytes, "wOFF"sv) || startsWith(bytes, "wOF2"sv))
        return "application/font-woff";
    // An MP3 without an ID3 tag starts with a frame sync of eleven set bits: FF FB passes, as FB &
    // E0 is E0, while JPEG's FF D8 gives C0 and does not.
    if (startsWith(bytes, "ID3"sv) || (bytes.size() >= 2 && bytes[0] == 0xFF && (bytes[1] & 0xE0) == 0xE0))
        return "audio/mpeg";
    if (startsWith(bytes, "\x1A\x45\xDF\xA3"sv))
        return "video/webm";
    // The first four bytes hold the box size, so the signature starts at offset 4.
    if (startsWith(bytes, "ftyp"sv, 4))
        return "video/mp4";
    return {};
}

bool endsWith(std::string_view text, std::string_view suffix)
{
    return text.size() >= suffix.size() && text.substr(text.size() - suffix.size()) == suffix;
}

} // namespace

std::optional<std::string> knownTypeForExtension(std::string_view path)
{
    const std::size_t dot = path.rfind('.');
    // Without a dot the whole path is compared, so "html" alone counts as HTML. In "v1.2/app" the
    // last part is "2/app", which matches nothing.
    const std::string_view last = dot == std::string_view::npos ? path : path.substr(dot + 1);
    static constexpr std::array<std::pair<std::string_view, std::string_view>, 14> kTypes{{
        {"html", "text/html"},
        {"js", "text/javascript"},
        {"mjs", "text/javascript"},
        {"css", "text/css"},
        {"svg", "image/svg+xml"},
        {"png", "image/png"},
        {"jpg", "image/jpeg"},
        {"jpeg", "image/jpeg"},
        {"json", "application/json"},
        {"woff2", "application/font-woff"},
        {"woff", "application/font-woff"},
        {"mp3", "audio/mpeg"},
        {"ico", "image/x-icon"},
        {"wasm", "application/wasm"},
    }};
    for (const auto &[extension, type] : kTypes)
        if (extension == last)
            return std::string(type);
    return std::nullopt;
}

std::string percentDecodeUtf8(std::string_view encoded)
{
    std::string raw;
    raw.reserve(encoded.size());
    for (std::size_t i = 0; i < encoded.size(); ++i) {
        // A "%" without two hex digits after it is kept as it stands, as in "%zz" or a final "%2".
        // Decoding runs once: "%2541" becomes "%41", not "A".
        if (encoded[i] == '%' && i + 2 < encoded.size() && hexValue(encoded[i + 1]) >= 0 &&
            hexValue(encoded[i + 2]) >= 0) {
            raw += static_cast<char>(hexValue(encoded[i + 1]) * 16 + hexValue(encoded[i + 2]));
            i += 2;
        } else {
            raw += encoded[i];
        }
    }
    // Checked over the whole text, since one character may span several escapes, as in "%C3%A9".
    return replaceInvalidUtf8(raw);
}

std::string contentTypeFor(std::span<const std::uint8_t> bytes, std::string_view requestPath)
{
    // An .svg path takes its type from the extension, whatever its bytes look like.
    if (!endsWith(requestPath, ".svg")) {
        std::string sniffed = sniff(bytes);
        if (!sniffed.empty())
            return sniffed;
    }
    return knownTypeForExtension(requestPath).value_or("text/html");
}

std::optional<AssetAnswer> answerAssetRequest(const FrontEndAssets &assets, std::string_view urlPath)
{
    // Removed before decoding, so "/" becomes empty and leads to index.html.
    if (!urlPath.empty() && urlPath.back() == '/')
        urlPath.remove_suffix(1);
    std::string path = percentDecodeUtf8(urlPath);
    if (path.empty())
        path = "index.html";
    else if (path.front() == '/')
        path.erase(0, 1);

    const std::string key = joinSegments(path);
    // For "/docs/" this tries "/docs", "/docs.html", "/docs/index.html" and "/index.html", and the
    // first one found wins.
    for (const std::string &candidate : {key, key + ".html", key + "/index.html", std::string("/index.html")}) {
        if (auto bytes = assets.read(candidate)) {
            // Judged before the bytes are moved out, and by the path asked for, not the candidate:
            // a missing "app.js" answered with the root page is still HTML when its bytes show it.
            std::string type = contentTypeFor(*bytes, path);
            return AssetAnswer{candidate, std::move(*bytes), std::move(type)};
        }
    }
    return std::nullopt;
}

} // namespace vellumine::host
