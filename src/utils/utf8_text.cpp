#include "utils/utf8_text.h"

#include "host/utf8_decoder.h"

#include <array>

namespace vellumine::utils {

namespace {

// White_Space outside ASCII, in UTF-8: U+0085, U+00A0, U+1680, U+2000..U+200A, U+2028, U+2029,
// U+202F, U+205F, U+3000.
constexpr std::array<std::string_view, 19> kWideWhiteSpace = {
    "\xC2\x85",     "\xC2\xA0",     "\xE1\x9A\x80", "\xE2\x80\x80", "\xE2\x80\x81", "\xE2\x80\x82", "\xE2\x80\x83",
    "\xE2\x80\x84", "\xE2\x80\x85", "\xE2\x80\x86", "\xE2\x80\x87", "\xE2\x80\x88", "\xE2\x80\x89", "\xE2\x80\x8A",
    "\xE2\x80\xA8", "\xE2\x80\xA9", "\xE2\x80\xAF", "\xE2\x81\x9F", "\xE3\x80\x80",
};

bool isAsciiWhiteSpace(char c)
{
    return (c >= '\t' && c <= '\r') || c == ' ';
}

// The length of the white-space character that TEXT starts with, or 0.
std::size_t leadingWhiteSpace(std::string_view text)
{
    if (!text.empty() && isAsciiWhiteSpace(text.front()))
        return 1;
    for (const std::string_view space : kWideWhiteSpace)
        if (text.starts_with(space))
            return space.size();
    return 0;
}

// The length of the white-space character that TEXT ends with, or 0. In valid UTF-8 a suffix that
// spells a whole character is that character.
std::size_t trailingWhiteSpace(std::string_view text)
{
    if (!text.empty() && isAsciiWhiteSpace(text.back()))
        return 1;
    for (const std::string_view space : kWideWhiteSpace)
        if (text.ends_with(space))
            return space.size();
    return 0;
}

} // namespace

std::string_view trimWhiteSpace(std::string_view text)
{
    while (const std::size_t length = leadingWhiteSpace(text))
        text.remove_prefix(length);
    while (const std::size_t length = trailingWhiteSpace(text))
        text.remove_suffix(length);
    return text;
}

std::string Utf8Fault::describe() const
{
    const std::string at = " at byte " + std::to_string(position);
    if (length == 0)
        return "incomplete UTF-8 sequence" + at;
    return "invalid UTF-8 sequence of " + std::to_string(length) + (length == 1 ? " byte" : " bytes") + at;
}

std::optional<Utf8Fault> firstInvalidUtf8(std::string_view bytes)
{
    host::Utf8Decoder decoder;
    std::size_t start = 0;
    for (std::size_t i = 0; i < bytes.size(); ++i) {
        if (!decoder.pending())
            start = i;
        switch (decoder.feed(static_cast<unsigned char>(bytes[i]))) {
        case host::Utf8Decoder::Step::Invalid:
            return Utf8Fault{i, 1};
        case host::Utf8Decoder::Step::Broken:
            return Utf8Fault{start, i - start};
        default:
            break;
        }
    }
    if (decoder.pending())
        return Utf8Fault{start, 0};
    return std::nullopt;
}

} // namespace vellumine::utils
